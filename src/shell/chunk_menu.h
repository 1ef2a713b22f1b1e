// The tree's context menu: what a user can do with one node beyond what the
// chunk side shows. Opened by the right mouse button on a node, and by the
// Menu key or Shift+F10 on the current node.
#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <string>
#include <vector>

#include "chunks/node_label.h"

class QAction;
class QItemSelection;
class QMenu;
class QPoint;
class QTreeView;

namespace ostrovane {

class TChunkTreeModel;
class TDetailsWindow;

class TChunkMenu : public QObject {
 public:
  // The menu acts on the model's nodes as the tree shows them; its windows
  // belong to the owner.
  TChunkMenu(QTreeView& tree, TChunkTreeModel& model, QWidget& owner);

  // Pops the menu up for the node at a place on the screen; nothing for no node.
  void PopUp(const QModelIndex& node, const QPoint& globalPos);

  QMenu* Menu = nullptr;
  QAction* Details = nullptr;
  QAction* CopyLabel = nullptr;
  QAction* CopyDataRange = nullptr;
  QAction* CopyFieldsAndNotes = nullptr;
  QAction* SaveData = nullptr;
  QAction* ShowAllBytes = nullptr;
  // On the root alone, where a repair applies.
  QAction* SaveRepaired = nullptr;

  // The details window, once Details… has made it; one per main window.
  TDetailsWindow* DetailsWindow() const;

 private:
  void CreateActions();
  // The node the menu was opened on; kNoNode once another file replaced it.
  NodeId Target() const;
  void ShowDetails();
  void FollowSelection(const QItemSelection& selected);
  void ShowNodeInDetails(NodeId node);
  // The node's report as the details show it and Copy fields and notes copies it.
  std::vector<std::string> DetailsLines(NodeId node) const;
  void CopyText(const QString& text);
  void SaveDataAs();
  void ShowBytes();

  TChunkTreeModel& Model;
  QWidget& Owner;
  QPersistentModelIndex FNode;
  QPointer<TDetailsWindow> FDetails;
  NodeId FDetailsNode = kNoNode;  // what the details show
};

}  // namespace ostrovane
