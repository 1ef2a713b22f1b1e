#include "model/chunk_tree_model.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>

#include "check/check_file.h"
#include "platform/io_error.h"
#include "platform/worker_thread.h"
#include "report/node_report.h"

namespace ostrovane {

namespace {

// A tooltip holds the summary and this many fields; the rest are counted.
constexpr std::size_t kToolTipFields = 30;
// The checks of most files end within this: the tree is shown with their
// marks, as if they had run on the window's thread.
constexpr std::chrono::milliseconds kChecksAwaited(50);
// How often the window's thread asks whether longer checks have ended.
constexpr int kChecksAskedEveryMs = 20;
// Decoded nodes kept at most; hovering over a whole big file starts afresh.
constexpr std::size_t kDescribedLimit = 1024;

// The lists at the deepest level that views expand and that hold chunks.
std::unordered_set<NodeId> ListsTooDeepToExpand(const TChunkTree& tree, std::uint32_t deepest) {
  std::unordered_set<NodeId> lists;
  // The least file that nests so deep has a node per level.
  if (tree.Count() <= deepest) return lists;
  ForEachNodeWithDepth(tree, [&](const TListedNode& node) {
    if (node.Depth == deepest && tree.ChildCount(node.Id) > 0) lists.insert(node.Id);
  });
  return lists;
}

constexpr const char* kChecksRunning = "The checks are still reading the file: their findings show when they are done.";
constexpr const char* kChecksCancelled =
    "The checks were cancelled: their findings are not shown. F5 opens the file again and checks it.";

std::string NotShownLine(const TChunkTree& tree, NodeId node) {
  const std::size_t chunks = tree.ChildCount(node);
  return (chunks == 1 ? std::string("Its chunk is") : "Its " + std::to_string(chunks) + " chunks are") +
         " not shown: the tree shows lists " + std::to_string(TChunkTreeModel::kDeepestExpandable) +
         " levels deep. Show all bytes… shows what this list holds.";
}

}  // namespace

// The checks' reading, on a thread of its own: through a walked file of its
// own, into findings of its own, so that nothing is shared with the window's
// thread until they are handed over there.
class TChunkTreeModel::TChecksJob {
 public:
  TChecksJob(TChunkTree& tree, const TFileOrigin& origin) : Checks(tree), File(origin) {}
  ~TChecksJob() {
    Cancelled = true;
    Worker.reset();
  }
  TChecksJob(const TChecksJob&) = delete;
  TChecksJob& operator=(const TChecksJob&) = delete;

  TTreeChecks Checks;
  TWalkedFile File;
  std::atomic<bool> Cancelled{false};
  // Set by the worker when the file changed since the walk, or memory ran
  // out; read once it is done.
  std::optional<std::string> Change;
  bool OutOfMemory = false;
  std::unique_ptr<TWorkerThread> Worker;
};

TChunkTreeModel::TChunkTreeModel(QObject* parent) : QAbstractItemModel(parent) {
  FChecksAsked.setInterval(kChecksAskedEveryMs);
  connect(&FChecksAsked, &QTimer::timeout, this, [this] {
    if (FChecks && FChecks->Worker->Done()) ChecksFinished();
  });
  // Tooltips and descriptions made before a node's notes were at hand are made again.
  connect(&FNoteTexts, &TNoteTexts::NotesMade, this, [this](NodeId first, NodeId last) {
    std::erase_if(FDescribed,
                  [&](const auto& described) { return described.first >= first && described.first <= last; });
  });
}

TChunkTreeModel::~TChunkTreeModel() {
  FNoteTexts.Stop();
  CancelChecks();
}

TChunkTree& TChunkTreeModel::BeginReplace(const TFileOrigin& origin) {
  if (!FReplacing) beginResetModel();
  FReplacing = true;
  // Before the tree they were taken from goes.
  FNoteTexts.Stop();
  CancelChecks();
  FChecksSkipped.reset();
  FChecksCancelled = false;
  FTree.Clear();
  FEditedLabels.clear();
  FInside = {};
  FChunksNotShown.clear();
  FDescribed.clear();
  FOrigin = origin;
  FWalked.Reset(origin);
  return FTree;
}

void TChunkTreeModel::EndReplace() {
  if (!FReplacing) return;
  try {
    // The Open command builds it as the walk ends; a views' queries need it.
    if (!FTree.ChildIndexBuilt()) FTree.BuildChildIndex();
    // Before any view asks, where they are quick: the findings are notes like
    // the walk's. Where they are not, the tree is shown without them.
    StartChecks();
    if (FChecks && FChecks->Worker->WaitFor(kChecksAwaited)) TakeFindings();
    if (FChecks) FChecksAsked.start();
    // After the checks, whose findings mark nodes as the walk's notes do.
    FInside = TNotesInside(FTree);
    FNoteTexts.Reset(&FTree, FOrigin);
    FChunksNotShown = ListsTooDeepToExpand(FTree, kDeepestExpandable);
  } catch (const std::bad_alloc&) {
    // Views never see a tree without its index or its marks.
    FNoteTexts.Stop();
    CancelChecks();
    FTree.Clear();
    FInside = {};
    FChunksNotShown.clear();
    FReplacing = false;
    endResetModel();
    throw;
  }
  FReplacing = false;
  endResetModel();
  if (!FChecks) emit ChecksDone();
}

void TChunkTreeModel::StartChecks() {
  if (FTree.Empty()) return;
  auto job = std::make_unique<TChecksJob>(FTree, FOrigin);
  if (job->Checks.Idle()) return;
  TChecksJob& running = *job;
  // Its end is asked after from the window's thread, which gets no call
  // from the worker: nothing of Qt's passes between the two.
  running.Worker = std::make_unique<TWorkerThread>([&running] {
    try {
      running.Change = running.Checks.Run(running.File, &running.Cancelled);
    } catch (const std::bad_alloc&) {
      // Said on the window's thread as the checks end.
      running.OutOfMemory = true;
    }
  });
  FChecks = std::move(job);
}

void TChunkTreeModel::TakeFindings() {
  FChecksAsked.stop();
  FChecks->Checks.AddTo(FTree);
  FChecksSkipped = FChecks->Change;
  // Found once, said alike by every reader after the checks.
  if (FChecksSkipped) FWalked.MarkChanged(*FChecksSkipped);
  if (FChecks->OutOfMemory) FChecksSkipped = kNotEnoughMemory;
  FChecks.reset();
}

// On the window's thread, after the tree was shown: the nodes whose mark
// the findings change are redrawn, and tooltips are made afresh.
void TChunkTreeModel::ChecksFinished() {
  const TNoteCounts before = FTree.Notes().Counts();
  TakeFindings();
  FInside = TNotesInside(FTree);
  FNoteTexts.Reset(&FTree, FOrigin);
  FDescribed.clear();
  // The findings' nodes and the lists above them are drawn again.
  std::vector<NodeId> changed;
  const TNoteCounts& counts = FTree.Notes().Counts();
  for (const TNoteCounts* noted : {&before, &counts})
    for (NodeId node = noted->NextNoted(kNoNode); node != kNoNode; node = noted->NextNoted(node))
      if (before.Of(node) != counts.Of(node))
        for (NodeId at = node; at != kNoNode; at = FTree.Parent(at)) changed.push_back(at);
  if (before.File() != counts.File()) changed.push_back(0);
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  for (const NodeId node : changed) {
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index, {kMarkRole, kInsideRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
  }
  emit ChecksDone();
}

void TChunkTreeModel::CancelChecks() {
  FChecksAsked.stop();
  FChecks.reset();
}

void TChunkTreeModel::CancelChecksByUser() {
  if (!FChecks) return;
  CancelChecks();
  FChecksCancelled = true;
  // Tooltips made while the checks ran said they were running.
  FDescribed.clear();
  emit ChecksDone();
}

std::optional<std::string> TChunkTreeModel::ChecksNotice() const {
  if (FChecks) return kChecksRunning;
  if (FChecksCancelled) return kChecksCancelled;
  return std::nullopt;
}

bool TChunkTreeModel::WaitForChecks(int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  while (FChecks && !deadline.hasExpired()) {
    if (FChecks->Worker->WaitFor(std::chrono::milliseconds(std::min<qint64>(deadline.remainingTime(), 10))))
      ChecksFinished();
  }
  return !FChecks;
}

NodeId TChunkTreeModel::Node(const QModelIndex& index) const {
  return index.isValid() ? static_cast<NodeId>(index.internalId()) : kNoNode;
}

QModelIndex TChunkTreeModel::IndexOf(NodeId node) const {
  if (node == kNoNode || node >= FTree.Count()) return {};
  return createIndex(static_cast<int>(FTree.Row(node)), 0, static_cast<quintptr>(node));
}

QModelIndex TChunkTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column != 0) return {};
  NodeId node = kNoNode;
  if (!parent.isValid())
    node = FTree.TopLevel(static_cast<std::size_t>(row));
  else if (!ChunksNotShown(Node(parent)))
    node = FTree.Child(Node(parent), static_cast<std::size_t>(row));
  return node == kNoNode ? QModelIndex() : createIndex(row, 0, static_cast<quintptr>(node));
}

QModelIndex TChunkTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return IndexOf(FTree.Parent(Node(child)));
}

int TChunkTreeModel::rowCount(const QModelIndex& parent) const {
  // One row per form: most files hold one, an OpenDML AVI one per part.
  if (!parent.isValid()) return static_cast<int>(FTree.TopLevelCount());
  if (parent.column() != 0) return 0;
  if (ChunksNotShown(Node(parent))) return 0;
  // A 2 GiB file holds at most 2^28 chunks, far below the limit of int.
  return static_cast<int>(FTree.ChildCount(Node(parent)));
}

int TChunkTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TChunkTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant TChunkTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole) return Label(Node(index));
  if (FReplacing) return {};
  if (role == kMarkRole || role == kInsideRole) {
    const TNodeMark mark = role == kMarkRole ? Mark(Node(index)) : MarkOf(Inside(Node(index)));
    return mark == TNodeMark::None ? QVariant() : QVariant(static_cast<int>(mark));
  }
  // Nothing is shown for a chunk nothing is known of.
  QString text;
  if (role == Qt::ToolTipRole) text = ToolTip(Node(index));
  if (role == Qt::AccessibleDescriptionRole) text = AccessibleDescription(Node(index));
  return text.isEmpty() ? QVariant() : text;
}

std::vector<std::string> TChunkTreeModel::ToolTipLines(NodeId node) const {
  return ShortReportLines(Report(node), kToolTipFields);
}

TNodeReport TChunkTreeModel::Report(NodeId node) const {
  try {
    // The window holds the file for as long as it shows it: ask each time
    // whether it is still the file the tree was walked from.
    FWalked.CheckUnchanged();
  } catch (const EFileChanged&) {
    // The report says so in place of what the chunk says.
  }
  return ReportNode(FTree, node, FWalked, FNoteTexts.NotesOf(node));
}

TNodeReport TChunkTreeModel::WholeReport(NodeId node) const {
  try {
    FWalked.CheckUnchanged();
  } catch (const EFileChanged&) {
  }
  return ReportNodeWhole(FTree, node, FWalked, FNoteTexts.NotesOf(node));
}

TNodeMark TChunkTreeModel::Mark(NodeId node) const { return FReplacing ? TNodeMark::None : OwnMark(FTree, node); }

TNoteCounts::TCount TChunkTreeModel::Inside(NodeId node) const {
  return FReplacing ? TNoteCounts::TCount{} : FInside.Of(node);
}

const TChunkTreeModel::TDescribed& TChunkTreeModel::Described(NodeId node) const {
  const auto known = FDescribed.find(node);
  if (known != FDescribed.end()) return known->second;
  if (FDescribed.size() >= kDescribedLimit) FDescribed.clear();
  const TNodeReport report = Report(node);
  TDescribed described{ShortReportLines(report, kToolTipFields), NoteFirstReportLines(report, kToolTipFields)};
  // What a collapsed list holds: after what marks the list itself, before what its chunk says.
  if (const std::string inside = InsideLine(Inside(node)); !inside.empty()) {
    described.ToolTip.push_back(inside);
    const bool ownMark = !report.Facts.empty() || !report.Hints.empty();
    described.Accessible.insert(described.Accessible.begin() + (ownMark ? 1 : 0), inside);
  }
  if (ChunksNotShown(node)) {
    described.ToolTip.push_back(NotShownLine(FTree, node));
    described.Accessible.push_back(NotShownLine(FTree, node));
  }
  // Notes without the checks' findings must not pass for all there are.
  if (const std::optional<std::string> notice = ChecksNotice()) {
    described.ToolTip.push_back(*notice);
    described.Accessible.push_back(*notice);
  }
  return FDescribed.emplace(node, std::move(described)).first->second;
}

QString TChunkTreeModel::ToolTip(NodeId node) const {
  const std::vector<std::string>& lines = Described(node).ToolTip;
  if (lines.empty()) return {};
  // Rich text, so that a text from the file is never taken for markup: the
  // first line in bold, every line escaped.
  QStringList escaped;
  for (const std::string& line : lines) escaped << QString::fromStdString(line).toHtmlEscaped();
  escaped.front() = "<b>" + escaped.front() + "</b>";
  return "<qt>" + escaped.join("<br>") + "</qt>";
}

QString TChunkTreeModel::AccessibleDescription(NodeId node) const {
  QStringList lines;
  for (const std::string& line : Described(node).Accessible) lines << QString::fromStdString(line);
  return lines.join('\n');
}

QString TChunkTreeModel::Label(NodeId node) const {
  const auto edited = FEditedLabels.find(node);
  return edited != FEditedLabels.end() ? edited->second : QString::fromStdString(FTree.Label(node));
}

bool TChunkTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  // The shown label only; the record stays as the file has it.
  FEditedLabels[Node(index)] = value.toString();
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

Qt::ItemFlags TChunkTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

}  // namespace ostrovane
