#include "model/chunk_tree_model.h"

#include <QStringList>

namespace ostrovane {

TChunkTreeModel::TChunkTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

TChunkTree& TChunkTreeModel::BeginReplace(const TFileOrigin& origin) {
  if (!FReplacing) beginResetModel();
  FReplacing = true;
  FTree.Clear();
  FEditedLabels.clear();
  FOrigin = origin;
  return FTree;
}

void TChunkTreeModel::EndReplace() {
  if (!FReplacing) return;
  // The Open command builds it as the walk ends; a views' queries need it.
  if (!FTree.ChildIndexBuilt()) FTree.BuildChildIndex();
  FReplacing = false;
  endResetModel();
}

NodeId TChunkTreeModel::Node(const QModelIndex& index) const {
  return index.isValid() ? static_cast<NodeId>(index.internalId()) : kNoNode;
}

QModelIndex TChunkTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column != 0) return {};
  NodeId node = kNoNode;
  if (!parent.isValid())
    node = row == 0 && !FTree.Empty() ? 0 : kNoNode;
  else
    node = FTree.Child(Node(parent), static_cast<std::size_t>(row));
  return node == kNoNode ? QModelIndex() : createIndex(row, 0, static_cast<quintptr>(node));
}

QModelIndex TChunkTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  NodeId parent = FTree.Parent(Node(child));
  if (parent == kNoNode) return {};
  return createIndex(static_cast<int>(FTree.Row(parent)), 0, static_cast<quintptr>(parent));
}

int TChunkTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return FTree.Empty() ? 0 : 1;
  if (parent.column() != 0) return 0;
  // A 2 GiB file holds at most 2^28 chunks, far below the limit of int.
  return static_cast<int>(FTree.ChildCount(Node(parent)));
}

int TChunkTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TChunkTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant TChunkTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole) return Label(Node(index));
  // What the walk noted about the node, for its tooltip and for assistive technology.
  if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) {
    const QString notes = NotesText(Node(index));
    return notes.isEmpty() ? QVariant() : QVariant(notes);
  }
  return {};
}

// One line per note: its offset, then the sentence; hints are marked as
// such. The root also carries the notes about the file as a whole.
QString TChunkTreeModel::NotesText(NodeId node) const {
  const TWalkNotes& notes = FTree.Notes();
  QStringList lines;
  for (const TNote& note : notes.List()) {
    if (note.Node != node && !(node == 0 && note.Node == kNoNode)) continue;
    lines << QStringLiteral("%1offset %2: %3")
                 .arg(note.Hint ? QStringLiteral("Hint, ") : QString())
                 .arg(note.Offset)
                 .arg(QString::fromStdString(note.Text));
  }
  if (node == 0 && notes.DroppedCount() > 0)
    lines << QStringLiteral("%1 more notes were counted but not kept").arg(notes.DroppedCount());
  return lines.join(QLatin1Char('\n'));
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
