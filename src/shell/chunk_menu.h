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
class TTreeNavigator;

class TChunkMenu : public QObject {
 public:
  // The menu acts on the model's nodes as the tree shows them; its windows
  // belong to the owner. The ways through the tree are the navigator's.
  TChunkMenu(QTreeView& tree, TChunkTreeModel& model, QWidget& owner, TTreeNavigator& navigator);

  // Pops the menu up for the node at a place on the screen; nothing for no
  // node. Opened by a key, its first item is active, so that Return alone
  // opens the details.
  void PopUp(const QModelIndex& node, const QPoint& globalPos, bool byKeyboard = false);

  QMenu* Menu = nullptr;
  QAction* Details = nullptr;
  QAction* CopyLabel = nullptr;
  QAction* CopyDataRange = nullptr;
  QAction* CopyFieldsAndNotes = nullptr;
  QAction* SaveData = nullptr;
  QAction* ShowAllBytes = nullptr;
  // On the root alone, where a repair applies.
  QAction* SaveRepaired = nullptr;
  // The whole file's problems and the ways through the tree, with the
  // tree's keys beside them; they act from the node the menu was opened on.
  QAction* ShowProblems = nullptr;
  QAction* NextProblem = nullptr;
  QAction* PreviousProblem = nullptr;
  QAction* GoToOffset = nullptr;
  QAction* FindChunk = nullptr;

  // The details window, once Details… has made it; one per main window.
  TDetailsWindow* DetailsWindow() const;

 private:
  void CreateActions();
  // The node the menu was opened on; kNoNode once another file replaced it.
  NodeId Target() const;
  void ShowDetails();
  void FollowSelection(const QItemSelection& selected);
  void ShowNodeInDetails(NodeId node);
  void NotesMade(NodeId first, NodeId last);
  void CopyText(const QString& text);
  void SaveDataAs();
  void ShowBytes();

  TChunkTreeModel& Model;
  QWidget& Owner;
  TTreeNavigator& Navigator;
  // The node the details show.
  NodeId FDetailed = kNoNode;
  QPersistentModelIndex FNode;
  QPointer<TDetailsWindow> FDetails;
};

}  // namespace ostrovane
