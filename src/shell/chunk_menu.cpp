#include "shell/chunk_menu.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

#include "chunks/node_path.h"
#include "model/chunk_tree_model.h"
#include "platform/visible_text.h"
#include "report/node_report.h"
#include "shell/application.h"
#include "shell/bytes_window.h"
#include "shell/details_window.h"
#include "shell/save_data.h"
#include "shell/save_repaired.h"
#include "shell/tree_navigator.h"

namespace ostrovane {

namespace {

// The details of a node as shown and copied: which file and which node,
// then everything known of it, every item of its lists.
std::vector<std::string> DetailsLines(const TChunkTreeModel& model, NodeId node) {
  std::vector<std::string> lines = ReportLines(model.WholeReport(node));
  lines.insert(lines.begin(),
               {"File: " + VisibleText(model.Origin().FileName), "Path: " + NodePath(model.Tree(), node), ""});
  // Notes without the checks' findings must not pass for all there are.
  if (const std::optional<std::string> notice = model.ChecksNotice()) {
    lines.emplace_back();
    lines.push_back(*notice);
  }
  return lines;
}

}  // namespace

TChunkMenu::TChunkMenu(QTreeView& tree, TChunkTreeModel& model, QWidget& owner, TTreeNavigator& navigator)
    : QObject(&owner), Model(model), Owner(owner), Navigator(navigator) {
  CreateActions();
  connect(tree.selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected) { FollowSelection(selected); });
  connect(&model, &QAbstractItemModel::modelReset, this, [this] {
    FDetailed = kNoNode;
    if (FDetails) FDetails->ShowNothing();
  });
  // Notes not kept reach the details once they are made again.
  connect(&model.NoteTexts(), &TNoteTexts::NotesMade, this, &TChunkMenu::NotesMade);
  // The checks' findings, or their cancel, change what the node's notes say.
  connect(&model, &TChunkTreeModel::ChecksDone, this, [this] {
    if (FDetails && FDetailed != kNoNode) ShowNodeInDetails(FDetailed);
  });
}

void TChunkMenu::CreateActions() {
  Menu = new QMenu(&Owner);
  Menu->setAccessibleName("Chunk");
  Details = Menu->addAction("Details…");
  Menu->addSeparator();
  CopyLabel = Menu->addAction("Copy label");
  CopyDataRange = Menu->addAction("Copy data range");
  CopyFieldsAndNotes = Menu->addAction("Copy fields and notes");
  Menu->addSeparator();
  SaveData = Menu->addAction("Save data as…");
  ShowAllBytes = Menu->addAction("Show all bytes…");
  SaveRepaired = Menu->addAction("Save repaired copy…");
  Menu->addSeparator();
  // The keys are the tree's, said beside the items as a menu says a shortcut.
  ShowProblems = Menu->addAction("Problems…\tCtrl+Shift+P");
  NextProblem = Menu->addAction("Next problem\tF8");
  PreviousProblem = Menu->addAction("Previous problem\tShift+F8");
  Menu->addSeparator();
  GoToOffset = Menu->addAction("Go to offset…\tCtrl+G");
  FindChunk = Menu->addAction("Find chunk…\tCtrl+F");
  // From the node the menu was opened on, as the keys go from the selected one.
  auto fromTarget = [this](auto act) {
    return Application->Bind([this, act] {
      if (Target() != kNoNode) Navigator.Select(Target());
      act();
    });
  };
  connect(ShowProblems, &QAction::triggered, this, Application->Bind([this] { Navigator.OpenProblems(); }));
  connect(NextProblem, &QAction::triggered, this, fromTarget([this] { Navigator.StepToProblem(true); }));
  connect(PreviousProblem, &QAction::triggered, this, fromTarget([this] { Navigator.StepToProblem(false); }));
  connect(GoToOffset, &QAction::triggered, this, fromTarget([this] { Navigator.AskForOffset(); }));
  connect(FindChunk, &QAction::triggered, this, fromTarget([this] { Navigator.AskForText(); }));
  connect(Details, &QAction::triggered, this, Application->Bind([this] { ShowDetails(); }));
  connect(CopyLabel, &QAction::triggered, this, Application->Bind([this] {
    // As the tree shows it, edited or not.
    if (Target() != kNoNode) CopyText(FNode.data().toString());
  }));
  connect(CopyDataRange, &QAction::triggered, this, Application->Bind([this] {
    if (Target() == kNoNode) return;
    const TNodeReport located = LocateNode(Model.Tree(), Target(), -1);
    CopyText(QString::fromStdString(DataRangeText(located)));
  }));
  connect(CopyFieldsAndNotes, &QAction::triggered, this, Application->Bind([this] {
    if (Target() != kNoNode) CopyText(JoinedLines(DetailsLines(Model, Target())));
  }));
  connect(SaveData, &QAction::triggered, this, Application->Bind([this] { SaveDataAs(); }));
  connect(ShowAllBytes, &QAction::triggered, this, Application->Bind([this] { ShowBytes(); }));
  connect(SaveRepaired, &QAction::triggered, this, Application->Bind([this] {
    if (Target() == 0) SaveRepairedCopy(&Owner, Model);
  }));
}

void TChunkMenu::PopUp(const QModelIndex& node, const QPoint& globalPos, bool byKeyboard) {
  // A platform that makes its own menu event of the Menu key would open it twice.
  if (!node.isValid() || Model.Replacing() || Menu->isVisible()) return;
  FNode = node;
  // Nothing to save or show where the size is 0 or negative.
  const bool hasData = Model.Tree().Info(Model.Node(node)).FullSize() > 0;
  SaveData->setEnabled(hasData);
  ShowAllBytes->setEnabled(hasData);
  SaveRepaired->setVisible(Model.Node(node) == 0 && RepairOffered(Model));
  Menu->popup(globalPos);
  if (byKeyboard) Menu->setActiveAction(Details);
}

TDetailsWindow* TChunkMenu::DetailsWindow() const { return FDetails; }

NodeId TChunkMenu::Target() const { return FNode.isValid() ? Model.Node(FNode) : kNoNode; }

void TChunkMenu::ShowDetails() {
  if (Target() == kNoNode) return;
  if (!FDetails) {
    FDetails = new TDetailsWindow(&Owner);
    PlaceBeside(*FDetails, Owner);
  }
  ShowNodeInDetails(Target());
  FDetails->show();
  FDetails->raise();
  FDetails->activateWindow();
}

void TChunkMenu::FollowSelection(const QItemSelection& selected) {
  if (!FDetails || !FDetails->isVisible() || Model.Replacing()) return;
  const QModelIndex node = selected.indexes().value(0);
  if (node.isValid()) ShowNodeInDetails(Model.Node(node));
}

void TChunkMenu::ShowNodeInDetails(NodeId node) {
  FDetailed = node;
  const std::vector<std::string> lines = DetailsLines(Model, node);
  // Its label, and the file's name, name the window.
  FDetails->ShowLines(lines, QString::fromStdString(Model.Tree().Label(node)) + " — " +
                                 QString::fromStdString(VisibleText(Model.Origin().FileName)));
}

void TChunkMenu::NotesMade(NodeId first, NodeId last) {
  if (FDetails && FDetails->isVisible() && FDetailed != kNoNode && FDetailed >= first && FDetailed <= last)
    ShowNodeInDetails(FDetailed);
}

void TChunkMenu::CopyText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

void TChunkMenu::SaveDataAs() {
  if (Target() != kNoNode) SaveChunkData(&Owner, Model, Target());
}

void TChunkMenu::ShowBytes() {
  if (Target() == kNoNode) return;
  auto* window = new TBytesWindow(Model, Target(), &Owner);
  PlaceBeside(*window, Owner);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace ostrovane
