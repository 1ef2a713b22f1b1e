// Every note of the shown file, kept or not: a node's notes whose texts the
// walk kept are at hand, and the others are made again on a thread of
// their own (check/remade_notes.h), a batch of nodes around the one asked
// for at a time, and kept until the next file.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "chunks/chunk_tree.h"
#include "chunks/walk_notes.h"

namespace ostrovane {

class TNoteRemaker;
struct TRemadeNotes;

class TNoteTexts : public QObject {
  Q_OBJECT

 public:
  explicit TNoteTexts(QObject* parent = nullptr);
  ~TNoteTexts() override;

  // A new tree, its walk and checks done: what was made of the last goes.
  void Reset(const TChunkTree* tree, const TFileOrigin& origin);
  // Nothing more is made for the tree, which is about to go.
  void Stop();

  // Every note of the node (the root's with the file's), in the order of
  // their offsets; nothing while they are being made, and NotesMade tells
  // when they are.
  const std::vector<TNote>* NotesOf(NodeId node);
  // Every note of the nodes first to last made again where not kept, for
  // a copy of many rows: NotesMade tells when.
  void Make(NodeId first, NodeId last);
  // Whether the node's notes are all kept, so that NotesOf has them at once.
  bool AllKept(NodeId node) const;
  // Why notes could not be made again: the file changed since the walk.
  const std::optional<std::string>& Failure() const { return FFailure; }
  // Until the notes asked for are made or the time is up; whether they are.
  bool WaitForNotes(int milliseconds);
  bool Making() const { return FJob != nullptr; }

  // Notes made again per batch at most, and kept at most until the next file.
  static constexpr std::size_t kBatchNotes = 2048;
  static constexpr std::size_t kMostRemade = 200000;
  // How often the window's thread asks whether the job has ended.
  static constexpr int kAskedEveryMs = 20;

 signals:
  // The notes of nodes first to last are at hand now.
  void NotesMade(NodeId first, NodeId last);

 private:
  class TJob;

  // What to make next: a batch around a node, or a range whole.
  struct TRequest {
    NodeId First;
    NodeId Last;
    bool Whole;
  };
  std::uint32_t CountOf(NodeId node) const;
  void Request(const TRequest& request);
  void Start(const TRequest& request);
  void Finished();
  void Take(NodeId first, NodeId last, TRemadeNotes& remade);

  const TChunkTree* Tree = nullptr;
  TFileOrigin Origin;
  // Kept notes by node, the file's under the root; and the nodes whose
  // notes are complete, made once when asked for.
  std::unordered_map<NodeId, std::vector<std::uint32_t>> KeptByNode;
  std::unordered_map<NodeId, std::vector<TNote>> Complete;
  std::size_t CompleteNotes = 0;
  std::unique_ptr<TJob> FJob;
  QTimer FAsked;
  std::optional<TRequest> FPending;
  std::optional<std::string> FFailure;
};

}  // namespace ostrovane
