// The tree view's model over the core's chunk tree: no item or string is
// held per node, labels are made as the view asks for them.
#pragma once

#include <QAbstractItemModel>

#include "chunk_tree.h"

namespace ostrovane {

class TChunkTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit TChunkTreeModel(QObject* parent = nullptr);

  // The previous file's tree is discarded and the new one is filled while the
  // view is told to wait; EndReplace shows whatever was added.
  TChunkTree& BeginReplace();
  void EndReplace();
  bool Replacing() const { return FReplacing; }

  const TChunkTree& Tree() const { return FTree; }
  NodeId Node(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  TChunkTree FTree;
  bool FReplacing = false;
};

}  // namespace ostrovane
