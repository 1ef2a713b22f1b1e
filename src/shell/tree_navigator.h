// Ways through the tree beyond the arrow keys, for a file of any size:
// the next and the previous problem (F8, Shift+F8), the chunk that holds a
// file offset (Ctrl+G), a chunk by its identifier or label (Ctrl+F, F3 for
// the next), and the list of every problem (Ctrl+Shift+P). Each selects
// its node as a click would, opening the lists above it, and says what it
// found, or that it went round to the start, in a tooltip by the selected
// row: the window has no status bar.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>

#include "chunks/node_label.h"

class QAction;
class QTreeView;
class QWidget;

namespace ostrovane {

class TChunkTreeModel;
class TProblemsWindow;

class TTreeNavigator : public QObject {
 public:
  TTreeNavigator(QTreeView& tree, TChunkTreeModel& model, QWidget& owner);

  // The tree's own keys, also offered in its context menu.
  QAction* NextProblem = nullptr;
  QAction* PreviousProblem = nullptr;
  QAction* GoToOffset = nullptr;
  QAction* FindChunk = nullptr;
  QAction* FindNext = nullptr;
  QAction* ShowProblems = nullptr;

  // Selects the node as a click would, opening the lists above it and
  // scrolling to it; a node below the deepest level the tree shows selects
  // the list there. Returns the node selected.
  NodeId Select(NodeId node);
  // The selected node, kNoNode for none.
  NodeId Selected() const;

  // From the selected node to the next (or previous) one with a note of its
  // own, in the order of the tree, round to the start after the end.
  void StepToProblem(bool forward);
  // The chunk that holds the typed file offset: decimal, or hexadecimal after 0x.
  void GoTo(const QString& typed);
  // The next chunk after the selected one whose identifier or label holds
  // the text, letters in either case, round to the start after the end.
  void Find(const QString& text);
  // Asks for an offset or a text, then goes to it.
  void AskForOffset();
  void AskForText();
  void FindAgain();

  // What was last said by the selected row.
  const QString& LastSaid() const { return FLastSaid; }
  // The Problems window, once Ctrl+Shift+P or the menu has made it.
  TProblemsWindow* Problems() const;
  void OpenProblems();

 private:
  void Say(const QString& text);
  QString WhatIsWrong(NodeId node) const;
  QAction* TreeAction(const QString& text, const QKeySequence& key);

  QTreeView& Tree;
  TChunkTreeModel& Model;
  QWidget& Owner;
  QString FLastSaid;
  QString FLastText;
  QString FLastOffset;
  QPointer<TProblemsWindow> FProblems;
};

// Where an offset lands, as said: "Offset 44 (0x2C) is in the data of data 1600 bytes."
QString PlaceText(const TChunkTreeModel& model, std::int64_t offset);

}  // namespace ostrovane
