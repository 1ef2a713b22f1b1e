// The item model over the core's chunk tree, for any view: no item or string
// is held per node, labels are made as the view asks for them. What the
// user changes (edited labels) lives here, not in the core's tree.
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "chunks/chunk_tree.h"
#include "chunks/walked_file.h"
#include "model/note_texts.h"
#include "report/node_report.h"

namespace ostrovane {

class TChunkTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // A noted node's TNodeMark, as an int; nothing for a node without notes.
  // Views draw it as they like: the model knows no icons.
  static constexpr int kMarkRole = Qt::UserRole + 1;
  // A list's or the root's mark for the notes of the chunks below it, as an
  // int TNodeMark (Fact where a fact is among them); nothing where none are.
  static constexpr int kInsideRole = Qt::UserRole + 2;
  // The deepest level whose lists show their chunks; the root is level 0.
  // Qt's tree view lays out expanded rows by a call per level, and runs out
  // of stack some 26,000 levels down: deeper chunks are not offered to
  // views. A list at this level shows as a leaf, and its tooltip says why.
  static constexpr std::uint32_t kDeepestExpandable = 10000;

  explicit TChunkTreeModel(QObject* parent = nullptr);
  ~TChunkTreeModel() override;

  // The previous file's tree and edits are discarded and the new tree is
  // filled while views are told to wait; EndReplace shows whatever was added.
  // Where memory runs out on the way, it shows an empty tree and raises
  // std::bad_alloc.
  TChunkTree& BeginReplace(const TFileOrigin& origin);
  void EndReplace();
  bool Replacing() const { return FReplacing; }
  // Set when the file changed between the walk and its checks: the tree
  // shows no findings, which must not pass for a file without any.
  const std::optional<std::string>& ChecksSkipped() const { return FChecksSkipped; }

  const TChunkTree& Tree() const { return FTree; }
  // The file the shown tree was read from.
  const TFileOrigin& Origin() const { return FOrigin; }
  // What the node's chunk says, a line each: its summary, fields and notes.
  // The tooltip and the accessible description show these lines.
  std::vector<std::string> ToolTipLines(NodeId node) const;
  // Everything known of the node, decoded afresh from the shown file, with
  // its notes made again where they were not kept and are made by now.
  TNodeReport Report(NodeId node) const;
  // The same with every item of its long lists, as the details show it.
  TNodeReport WholeReport(NodeId node) const;
  // Every note of the shown file, kept or made again.
  TNoteTexts& NoteTexts() const { return FNoteTexts; }
  // The shown file, held open: readers of a chunk's bytes go through it, and
  // ask it first whether the file is still the one walked.
  TWalkedFile& WalkedFile() const { return FWalked; }
  TNodeMark Mark(NodeId node) const;
  // The notes of the chunks below the node, its own not counted.
  TNoteCounts::TCount Inside(NodeId node) const;
  // Whether the checks of the shown tree are still reading, on a thread of
  // their own; their findings arrive as notes and marks when they are done,
  // with ChecksDone. Most files are checked before the tree is shown.
  bool ChecksRunning() const { return FChecks != nullptr; }
  // Until the checks are done or the time is up; whether they are done.
  bool WaitForChecks(int milliseconds);
  // The checks end at their next read, and their findings are dropped:
  // nobody is left to see them.
  void StopChecks() { CancelChecks(); }
  // The user's Cancel: the checks end at their next read, their findings
  // are dropped, and every node's notes say so from then on.
  void CancelChecksByUser();
  // What every node's notes add while the checks have not all been said:
  // that they are still reading, or were cancelled; nothing once done.
  std::optional<std::string> ChecksNotice() const;
  // A list at kDeepestExpandable that holds chunks, shown without them.
  bool ChunksNotShown(NodeId node) const { return FChunksNotShown.contains(node); }
  NodeId Node(const QModelIndex& index) const;
  QModelIndex IndexOf(NodeId node) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  void ChecksDone();

 private:
  class TChecksJob;

  void StartChecks();
  void ChecksFinished();
  void CancelChecks();
  void TakeFindings();

  // A node's tooltip and its accessible description, made from one report.
  struct TDescribed {
    std::vector<std::string> ToolTip;
    std::vector<std::string> Accessible;
  };

  QString Label(NodeId node) const;
  const TDescribed& Described(NodeId node) const;
  QString ToolTip(NodeId node) const;
  QString AccessibleDescription(NodeId node) const;

  TChunkTree FTree;
  TFileOrigin FOrigin;
  // The shown file, held open for decoding while the tree is shown.
  mutable TWalkedFile FWalked;
  std::unordered_map<NodeId, QString> FEditedLabels;
  // Made once per file as the walk and the checks end.
  TNotesInside FInside;
  mutable TNoteTexts FNoteTexts;
  // Lists shown as leaves for their depth; none in nearly every file.
  std::unordered_set<NodeId> FChunksNotShown;
  // Decoded chunks, kept until the next file: a tooltip is asked for again
  // and again while the pointer rests on a node.
  mutable std::unordered_map<NodeId, TDescribed> FDescribed;
  bool FReplacing = false;
  // The checks of the shown tree while they run.
  std::unique_ptr<TChecksJob> FChecks;
  // Asks while they run whether they have ended.
  QTimer FChecksAsked;
  std::optional<std::string> FChecksSkipped;
  bool FChecksCancelled = false;
};

}  // namespace ostrovane
