#include "model/problems_model.h"

#include <algorithm>

#include "chunks/node_path.h"
#include "model/chunk_tree_model.h"
#include "report/node_report.h"

namespace ostrovane {

namespace {

constexpr std::size_t kPathsKept = 4096;

}  // namespace

TProblemsModel::TProblemsModel(TChunkTreeModel& tree, QObject* parent) : QAbstractTableModel(parent), Tree(tree) {
  connect(&tree, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
  connect(&tree, &QAbstractItemModel::modelReset, this, [this] {
    Rebuild();
    endResetModel();
  });
  // The checks' findings come after the tree shows, where they take long.
  connect(&tree, &TChunkTreeModel::ChecksDone, this, [this] {
    beginResetModel();
    Rebuild();
    endResetModel();
  });
  connect(&tree.NoteTexts(), &TNoteTexts::NotesMade, this, &TProblemsModel::NotesMade);
  Rebuild();
}

void TProblemsModel::Show(TShown shown) {
  if (shown == FShown) return;
  beginResetModel();
  FShown = shown;
  Rebuild();
  endResetModel();
}

void TProblemsModel::SetHexOffsets(bool hex) {
  Hex = hex;
  if (Rows > 0) emit dataChanged(index(0, OffsetColumn), index(rowCount() - 1, OffsetColumn), {Qt::DisplayRole});
}

std::uint32_t TProblemsModel::Shown(const TNoteCounts::TCount& count) const {
  switch (FShown) {
    case TShown::Facts: return count.Facts;
    case TShown::Hints: return count.Hints;
    case TShown::All: break;
  }
  return count.Total();
}

std::uint32_t TProblemsModel::ShownOf(NodeId node) const {
  // The root's notes come with the file's.
  if (node == 0) return Shown(NodeNoteCount(Tree.Tree(), 0));
  return Shown(Tree.Tree().Notes().Counts().Of(node));
}

// One pass over the noted nodes, in the order of the tree: the root first,
// with the file's notes, then every node with notes of its own.
void TProblemsModel::Rebuild() {
  BlockRows.clear();
  Paths.clear();
  Rows = 0;
  const TChunkTree& tree = Tree.Tree();
  StopRow = !Tree.Replacing() && !tree.Empty() && tree.Notes().Stopped() && FShown != TShown::Hints;
  if (Tree.Replacing() || tree.Empty()) return;
  Rows = StopRow ? 1 : 0;
  const TNoteCounts& counts = tree.Notes().Counts();
  const std::size_t blocks = std::max<std::size_t>(counts.End(), 1) / kBlock + 1;
  BlockRows.assign(blocks, 0);
  std::vector<std::uint32_t> perBlock(blocks, 0);
  perBlock[0] = ShownOf(0);
  counts.ForEachNoted([&](NodeId node, TNoteCounts::TCount count) {
    if (node != 0) perBlock[node / kBlock] += Shown(count);
  });
  for (std::size_t block = 0; block < blocks; ++block) {
    BlockRows[block] = Rows;
    Rows += perBlock[block];
  }
}

TNoteCounts::TCount TProblemsModel::Counts() const { return Tree.Tree().Notes().Counts().Total(); }

int TProblemsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(Rows); }

int TProblemsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

TProblemsModel::TRowPlace TProblemsModel::PlaceOf(int row) const {
  if (row < 0 || static_cast<std::uint32_t>(row) >= Rows) return {};
  if (StopRow && row == 0) return {0, 0};
  const auto wanted = static_cast<std::uint32_t>(row);
  const auto block =
      static_cast<NodeId>(std::upper_bound(BlockRows.begin(), BlockRows.end(), wanted) - BlockRows.begin() - 1);
  std::uint32_t at = BlockRows[block];
  const TNoteCounts& counts = Tree.Tree().Notes().Counts();
  const NodeId first = block * kBlock;
  for (NodeId node = first == 0 ? 0 : counts.NextNoted(first - 1); node != kNoNode && node < first + kBlock;
       node = counts.NextNoted(node)) {
    const std::uint32_t shown = ShownOf(node);
    if (wanted < at + shown) return {node, wanted - at};
    at += shown;
  }
  return {};
}

NodeId TProblemsModel::NodeOf(int row) const { return PlaceOf(row).Node; }

std::pair<int, int> TProblemsModel::RowsOf(NodeId node) const {
  const NodeId block = node / kBlock;
  if (Rows == 0 || block >= BlockRows.size()) return {0, 0};
  std::uint32_t at = BlockRows[block];
  const TNoteCounts& counts = Tree.Tree().Notes().Counts();
  const NodeId first = block * kBlock;
  for (NodeId at_node = first == 0 ? 0 : counts.NextNoted(first - 1); at_node != kNoNode && at_node < node;
       at_node = counts.NextNoted(at_node))
    at += ShownOf(at_node);
  const std::uint32_t shown = ShownOf(node);
  return shown == 0 ? std::pair<int, int>{0, 0}
                    : std::pair<int, int>{static_cast<int>(at), static_cast<int>(at + shown)};
}

std::optional<TProblemsModel::TRowNote> TProblemsModel::NoteOf(int row) const {
  const TRowPlace place = PlaceOf(row);
  const NodeId node = place.Node;
  if (node == kNoNode) return std::nullopt;
  if (StopRow && row == 0) {
    const auto& stop = *Tree.Tree().Notes().Stopped();
    return TRowNote{false, false, stop.Offset,
                    QString::fromStdString("the walk stopped here, on a failed read: " + stop.Message)};
  }
  const std::uint32_t nth = place.Nth;
  const std::vector<TNote>* notes = Tree.NoteTexts().NotesOf(node);
  if (!notes) return TRowNote{true, FShown == TShown::Hints, 0, {}};
  std::uint32_t seen = 0;
  for (const TNote& note : *notes) {
    if ((FShown == TShown::Facts && note.Hint) || (FShown == TShown::Hints && !note.Hint)) continue;
    if (seen++ == nth) return TRowNote{false, note.Hint, note.Offset, QString::fromStdString(note.Text)};
  }
  // Counted, but not made again: the file changed since the walk.
  const std::optional<std::string>& failure = Tree.NoteTexts().Failure();
  return TRowNote{
      false, FShown == TShown::Hints, -1,
      "(this note could not be made again" + (failure ? ": " + QString::fromStdString(*failure) : QString()) + ")"};
}

QString TProblemsModel::PathOf(NodeId node) const {
  const auto known = Paths.find(node);
  if (known != Paths.end()) return known->second;
  if (Paths.size() >= kPathsKept) Paths.clear();
  return Paths.emplace(node, QString::fromStdString(NodePath(Tree.Tree(), node))).first->second;
}

QString TProblemsModel::OffsetText(std::int64_t offset) const {
  if (offset < 0) return {};
  return Hex ? "0x" + QString::number(offset, 16).toUpper() : QString::number(offset);
}

std::optional<QString> TProblemsModel::RowText(int row) const {
  const std::optional<TRowNote> note = NoteOf(row);
  if (!note || note->Pending) return std::nullopt;
  return PathOf(NodeOf(row)) + ": " + (note->Hint ? "hint, offset " : "offset ") + OffsetText(note->Offset) + ": " +
         note->Text;
}

void TProblemsModel::MakeRows(int first, int last) {
  const NodeId from = NodeOf(first);
  const NodeId to = NodeOf(last);
  if (from != kNoNode && to != kNoNode) Tree.NoteTexts().Make(from, to);
}

QVariant TProblemsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const std::optional<TRowNote> note = NoteOf(index.row());
  if (!note) return {};
  if (role == kMarkRole && index.column() == KindColumn)
    return static_cast<int>(note->Hint ? TNodeMark::Hint : TNodeMark::Fact);
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) return {};
  switch (index.column()) {
    case KindColumn:
      if (note->Pending) return FShown == TShown::Hints ? "Hint" : FShown == TShown::Facts ? "Fact" : "…";
      return note->Hint ? "Hint" : "Fact";
    case PathColumn: return PathOf(NodeOf(index.row()));
    case OffsetColumn: return note->Pending ? QString("…") : OffsetText(note->Offset);
    case NoteColumn: return note->Pending ? QString("(being made again from the file…)") : note->Text;
    default: return {};
  }
}

QVariant TProblemsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case KindColumn: return "Kind";
    case PathColumn: return "Chunk";
    case OffsetColumn: return "Offset";
    case NoteColumn: return "Note";
    default: return {};
  }
}

void TProblemsModel::NotesMade(NodeId first, NodeId last) {
  if (Rows == 0) return;
  const TNoteCounts& counts = Tree.Tree().Notes().Counts();
  // The first and the last node of the batch with rows.
  const NodeId from = first == 0 && ShownOf(0) > 0 ? 0 : counts.NextNoted(first == 0 ? 0 : first - 1);
  const NodeId to = counts.PreviousNoted(last == kNoNode ? kNoNode : last + 1);
  if (from == kNoNode || to == kNoNode || from > to) return;
  const int firstRow = RowsOf(from).first;
  const int lastRow = std::max(RowsOf(to).second - 1, firstRow);
  emit dataChanged(index(firstRow, 0), index(lastRow, ColumnCount - 1));
  emit NotesReady(firstRow, lastRow);
}

}  // namespace ostrovane
