#include "shell/tree_navigator.h"

#include <QAction>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <vector>

#include "chunks/label_search.h"
#include "chunks/offset_place.h"
#include "model/chunk_tree_model.h"
#include "platform/visible_text.h"
#include "shell/application.h"
#include "shell/bytes_window.h"
#include "shell/details_window.h"
#include "shell/problems_window.h"

namespace ostrovane {

namespace {

// Long enough to read a sentence.
constexpr int kSaidForMs = 10000;

QString Hex(std::int64_t value) { return "0x" + QString::number(value, 16).toUpper(); }

QString Counted(std::uint32_t count, const char* one, const char* many) {
  return QString::number(count) + " " + (count == 1 ? one : many);
}

}  // namespace

QString PlaceText(const TChunkTreeModel& model, std::int64_t offset) {
  const QString at = "Offset " + QString::number(offset) + " (" + Hex(offset) + ")";
  const TOffsetPlace place = FindOffset(model.Tree(), offset);
  if (place.Node == kNoNode) return at + " lies in no chunk: after the form, where the walk did not go.";
  const QString label = QString::fromStdString(model.Tree().Label(place.Node));
  switch (place.Part) {
    case TOffsetPart::Header: return at + " is in the header of " + label + ".";
    case TOffsetPart::Data: return at + " is in the data of " + label + ".";
    case TOffsetPart::PadByte: return at + " is the pad byte after the data of " + label + ".";
    case TOffsetPart::BetweenChunks: return at + " lies between the chunks of " + label + ", in none of them.";
    case TOffsetPart::Outside: break;
  }
  return at + ".";
}

TTreeNavigator::TTreeNavigator(QTreeView& tree, TChunkTreeModel& model, QWidget& owner)
    : QObject(&owner), Tree(tree), Model(model), Owner(owner) {
  NextProblem = TreeAction("Next problem", Qt::Key_F8);
  PreviousProblem = TreeAction("Previous problem", QKeySequence(Qt::SHIFT | Qt::Key_F8));
  GoToOffset = TreeAction("Go to offset…", QKeySequence(Qt::CTRL | Qt::Key_G));
  FindChunk = TreeAction("Find chunk…", QKeySequence(Qt::CTRL | Qt::Key_F));
  FindNext = TreeAction("Find next", Qt::Key_F3);
  ShowProblems = TreeAction("Problems…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
  connect(NextProblem, &QAction::triggered, this, Application->Bind([this] { StepToProblem(true); }));
  connect(PreviousProblem, &QAction::triggered, this, Application->Bind([this] { StepToProblem(false); }));
  connect(GoToOffset, &QAction::triggered, this, Application->Bind([this] { AskForOffset(); }));
  connect(FindChunk, &QAction::triggered, this, Application->Bind([this] { AskForText(); }));
  connect(FindNext, &QAction::triggered, this, Application->Bind([this] { FindAgain(); }));
  connect(ShowProblems, &QAction::triggered, this, Application->Bind([this] { OpenProblems(); }));
}

QAction* TTreeNavigator::TreeAction(const QString& text, const QKeySequence& key) {
  auto* action = new QAction(text, &Tree);
  action->setShortcut(key);
  // In the tree, as its own keys: the rest of the window keeps them.
  action->setShortcutContext(Qt::WidgetShortcut);
  Tree.addAction(action);
  return action;
}

NodeId TTreeNavigator::Selected() const {
  if (!Tree.selectionModel()) return kNoNode;
  return Model.Node(Tree.selectionModel()->selectedIndexes().value(0));
}

NodeId TTreeNavigator::Select(NodeId node) {
  if (Model.Replacing() || node >= Model.Tree().Count()) return kNoNode;
  std::vector<NodeId> chain;
  for (NodeId at = node; at != kNoNode; at = Model.Tree().Parent(at)) chain.push_back(at);
  // Below the deepest level the tree shows, the list there stands for its chunks.
  const std::size_t deepest = TChunkTreeModel::kDeepestExpandable;
  const std::size_t shown = std::min(chain.size(), deepest + 1);
  const NodeId target = chain[chain.size() - shown];
  for (std::size_t level = chain.size(); level-- > chain.size() - shown + 1;) Tree.expand(Model.IndexOf(chain[level]));
  const QModelIndex index = Model.IndexOf(target);
  Tree.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  Tree.scrollTo(index);
  return target;
}

void TTreeNavigator::Say(const QString& text) {
  FLastSaid = text;
  const QModelIndex current = Model.IndexOf(Selected());
  const QRect row = current.isValid() ? Tree.visualRect(current) : QRect(0, 0, 0, 0);
  const QPoint place = Tree.viewport()->mapToGlobal(QPoint(row.left() + row.height(), row.bottom() + 2));
  QToolTip::showText(place, text, Tree.viewport(), {}, kSaidForMs);
}

void TTreeNavigator::StepToProblem(bool forward) {
  if (Model.Replacing() || Model.Tree().Empty()) return;
  const TNoteCounts& counts = Model.Tree().Notes().Counts();
  // The root's own mark counts the file's notes and a read that ended the walk.
  const bool rootMarked = Model.Mark(0) != TNodeMark::None;
  auto next = [&](NodeId after) {
    if (after == kNoNode && rootMarked) return NodeId{0};
    return counts.NextNoted(after);
  };
  auto previous = [&](NodeId before) {
    const NodeId found = counts.PreviousNoted(before);
    return found == kNoNode && rootMarked && before != 0 ? NodeId{0} : found;
  };
  const NodeId from = Selected();
  NodeId target = forward ? next(from) : previous(from);
  bool wrapped = false;
  if (target == kNoNode) {
    target = forward ? next(kNoNode) : previous(kNoNode);
    wrapped = from != kNoNode;
  }
  if (target == kNoNode) {
    Say("The file has no problems.");
    return;
  }
  const NodeId selected = Select(target);
  QString said = QString::fromStdString(Model.Tree().Label(selected)) + ": " + WhatIsWrong(target);
  if (selected != target) said += ", in a chunk below it, too deep to show";
  if (wrapped)
    said += forward ? ". Went round from the last problem to the first."
                    : ". Went round from the first problem to the last.";
  Say(said);
}

// The node's first note where it is at hand, with how many more there are;
// how many facts and hints it has where its notes are still to be made.
QString TTreeNavigator::WhatIsWrong(NodeId node) const {
  const TNoteCounts::TCount own = NodeNoteCount(Model.Tree(), node);
  const std::optional<TWalkNotes::TStop>& stop = Model.Tree().Notes().Stopped();
  if (own.Empty()) return stop ? QString::fromStdString("the walk stopped on a failed read: " + stop->Message) : "";
  if (Model.NoteTexts().AllKept(node)) {
    const std::vector<TNote>* notes = Model.NoteTexts().NotesOf(node);
    if (notes && !notes->empty()) {
      const auto first = std::find_if(notes->begin(), notes->end(), [](const TNote& note) { return !note.Hint; });
      const TNote& said = first != notes->end() ? *first : notes->front();
      QString text = QString::fromStdString(VisibleText(said.Text));
      if (notes->size() > 1)
        text += " (and " + Counted(static_cast<std::uint32_t>(notes->size() - 1), "more note", "more notes") + ")";
      return text;
    }
  }
  QString counted;
  if (own.Facts > 0) counted += Counted(own.Facts, "fact", "facts");
  if (own.Facts > 0 && own.Hints > 0) counted += " and ";
  if (own.Hints > 0) counted += Counted(own.Hints, "hint", "hints");
  return counted;
}

void TTreeNavigator::GoTo(const QString& typed) {
  FLastOffset = typed;
  const std::int64_t offset = ParseOffset(typed);
  if (Model.Replacing() || Model.Tree().Empty()) return;
  if (offset < 0) {
    Say("Not an offset: type a file offset in decimal, or in hexadecimal after 0x.");
    return;
  }
  const std::int64_t size = Model.WalkedFile().Origin().Identity.Size;
  if (size >= 0 && offset >= size) {
    Say("Offset " + QString::number(offset) + " (" + Hex(offset) + ") is past the end of the file, which holds " +
        QString::number(size) + " bytes.");
    return;
  }
  const TOffsetPlace place = FindOffset(Model.Tree(), offset);
  if (place.Node != kNoNode) Select(place.Node);
  Say(PlaceText(Model, offset));
}

void TTreeNavigator::Find(const QString& text) {
  FLastText = text;
  if (Model.Replacing() || Model.Tree().Empty() || text.isEmpty()) return;
  const TLabelFound found = FindLabel(Model.Tree(), text.toStdString(), Selected());
  if (found.Node == kNoNode) {
    Say("No chunk's label holds \"" + text + "\".");
    return;
  }
  Select(found.Node);
  if (found.Wrapped)
    Say("Went round from the last chunk to the first to find \"" + text + "\".");
  else
    QToolTip::hideText();
}

void TTreeNavigator::AskForOffset() {
  if (Model.Replacing() || Model.Tree().Empty()) return;
  QInputDialog dialog(&Owner);
  dialog.setObjectName("GoToOffset");
  dialog.setWindowTitle("Go to offset");
  dialog.setLabelText("File offset, in decimal or in hexadecimal after 0x:");
  dialog.setTextValue(FLastOffset);
  if (dialog.exec() == QDialog::Accepted) GoTo(dialog.textValue());
}

void TTreeNavigator::AskForText() {
  if (Model.Replacing() || Model.Tree().Empty()) return;
  QInputDialog dialog(&Owner);
  dialog.setObjectName("FindChunk");
  dialog.setWindowTitle("Find chunk");
  dialog.setLabelText("Identifier or label text (F3 finds the next):");
  dialog.setTextValue(FLastText);
  if (dialog.exec() == QDialog::Accepted) Find(dialog.textValue());
}

void TTreeNavigator::FindAgain() {
  if (FLastText.isEmpty())
    AskForText();
  else
    Find(FLastText);
}

TProblemsWindow* TTreeNavigator::Problems() const { return FProblems; }

void TTreeNavigator::OpenProblems() {
  if (Model.Replacing() || Model.Tree().Empty()) return;
  if (!FProblems) {
    FProblems = new TProblemsWindow(Model, *this, &Owner);
    PlaceBeside(*FProblems, Owner);
  }
  FProblems->show();
  FProblems->raise();
  FProblems->activateWindow();
}

}  // namespace ostrovane
