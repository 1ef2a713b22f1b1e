#include "model/note_texts.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <new>

#include "check/remade_notes.h"
#include "platform/worker_thread.h"
#include "report/node_report.h"

namespace ostrovane {

class TNoteTexts::TJob {
 public:
  TJob(const TChunkTree& tree, const TFileOrigin& origin, NodeId first, NodeId last, bool file, std::size_t most)
      : Remaker(tree, origin, first, last, file, most) {}
  ~TJob() {
    Cancelled = true;
    Worker.reset();
  }
  TJob(const TJob&) = delete;
  TJob& operator=(const TJob&) = delete;

  TNoteRemaker Remaker;
  std::atomic<bool> Cancelled{false};
  // Set by the worker, read once it is finished.
  TRemadeNotes Result;
  bool OutOfMemory = false;
  std::unique_ptr<TWorkerThread> Worker;
};

TNoteTexts::TNoteTexts(QObject* parent) : QObject(parent) {
  // The job's end is asked after from this thread: no call of Qt's passes
  // between threads.
  FAsked.setInterval(kAskedEveryMs);
  connect(&FAsked, &QTimer::timeout, this, [this] {
    if (FJob && FJob->Worker->Done()) Finished();
  });
}

TNoteTexts::~TNoteTexts() { Stop(); }

void TNoteTexts::Stop() {
  FAsked.stop();
  FJob.reset();
  FPending.reset();
  Tree = nullptr;
  KeptByNode.clear();
  Complete.clear();
  CompleteNotes = 0;
  FFailure.reset();
}

void TNoteTexts::Reset(const TChunkTree* tree, const TFileOrigin& origin) {
  Stop();
  Tree = tree;
  Origin = origin;
  if (!Tree || Tree->Empty()) return;
  const std::vector<TNote>& kept = Tree->Notes().List();
  for (std::uint32_t i = 0; i < kept.size(); ++i) KeptByNode[kept[i].Node == kNoNode ? 0 : kept[i].Node].push_back(i);
}

std::uint32_t TNoteTexts::CountOf(NodeId node) const {
  if (!Tree || node >= Tree->Count()) return 0;
  return NodeNoteCount(*Tree, node).Total();
}

bool TNoteTexts::AllKept(NodeId node) const {
  const auto kept = KeptByNode.find(node);
  return (kept == KeptByNode.end() ? 0 : kept->second.size()) >= CountOf(node);
}

const std::vector<TNote>* TNoteTexts::NotesOf(NodeId node) {
  if (!Tree || node >= Tree->Count()) return nullptr;
  if (const auto known = Complete.find(node); known != Complete.end()) return &known->second;
  if (AllKept(node) || FFailure) {
    std::vector<TNote> notes;
    if (const auto kept = KeptByNode.find(node); kept != KeptByNode.end())
      for (const std::uint32_t i : kept->second) notes.push_back(Tree->Notes().List()[i]);
    CompleteNotes += notes.size();
    return &Complete.emplace(node, std::move(notes)).first->second;
  }
  Request({node, node, false});
  return nullptr;
}

void TNoteTexts::Make(NodeId first, NodeId last) {
  if (Tree && first <= last && last < Tree->Count()) Request({first, last, true});
}

void TNoteTexts::Request(const TRequest& request) {
  if (FJob) {
    FPending = request;
    return;
  }
  Start(request);
}

// A batch of nodes around the one asked for: a quarter of it before, the
// rest after, as a list is read from the top down.
void TNoteTexts::Start(const TRequest& request) {
  const TNoteCounts& counts = Tree->Notes().Counts();
  NodeId first = request.First;
  NodeId last = request.Last;
  std::size_t most = TWalkNotes::kKept;
  if (request.Whole) {
    most = kMostRemade;
  } else {
    std::size_t notes = CountOf(first);
    for (NodeId before = counts.PreviousNoted(first); before != kNoNode && notes < kBatchNotes / 4;
         before = counts.PreviousNoted(before)) {
      notes += CountOf(before);
      first = before;
    }
    for (NodeId after = counts.NextNoted(last); after != kNoNode && notes < kBatchNotes;
         after = counts.NextNoted(after)) {
      notes += CountOf(after);
      last = after;
    }
  }
  // The file's notes go with the root.
  const bool file = first == 0;
  FJob = std::make_unique<TJob>(*Tree, Origin, first, last, file, most);
  TJob& job = *FJob;
  job.Worker = std::make_unique<TWorkerThread>([&job] {
    try {
      job.Result = job.Remaker.Run(&job.Cancelled);
    } catch (const std::bad_alloc&) {
      job.OutOfMemory = true;
    }
  });
  FAsked.start();
}

void TNoteTexts::Finished() {
  FAsked.stop();
  const std::unique_ptr<TJob> job = std::move(FJob);
  const NodeId first = job->Remaker.First();
  const NodeId last = job->Remaker.Last();
  if (job->OutOfMemory) job->Result.Error = kNotEnoughMemory;
  Take(first, last, job->Result);
  emit NotesMade(first, last);
  if (FPending) {
    const TRequest next = *FPending;
    FPending.reset();
    if (Tree && (next.Whole || !Complete.contains(next.First))) Start(next);
  }
}

void TNoteTexts::Take(NodeId first, NodeId last, TRemadeNotes& remade) {
  if (remade.Error) FFailure = remade.Error;
  if (CompleteNotes + remade.Notes.size() > kMostRemade) {
    Complete.clear();
    CompleteNotes = 0;
  }
  // Each node of the batch gets its notes, none where none were made.
  std::unordered_map<NodeId, std::vector<TNote>> made;
  for (TNote& note : remade.Notes) {
    const NodeId node = note.Node == kNoNode ? first : note.Node;
    if (node >= first && node <= last) made[node].push_back(std::move(note));
  }
  auto take = [&](NodeId node) {
    std::vector<TNote>& notes = made[node];
    CompleteNotes += notes.size();
    Complete[node] = std::move(notes);
  };
  take(first);
  const TNoteCounts& counts = Tree->Notes().Counts();
  for (NodeId node = counts.NextNoted(first); node != kNoNode && node <= last; node = counts.NextNoted(node))
    take(node);
}

bool TNoteTexts::WaitForNotes(int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  while (FJob && !deadline.hasExpired()) {
    if (FJob->Worker->WaitFor(std::chrono::milliseconds(std::min<qint64>(deadline.remainingTime(), 10)))) Finished();
  }
  return !FJob;
}

}  // namespace ostrovane
