#include "shell/chunk_menu.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

#include "model/chunk_tree_model.h"
#include "report/node_report.h"
#include "shell/application.h"
#include "shell/bytes_window.h"
#include "shell/details_window.h"
#include "shell/save_data.h"
#include "shell/save_repaired.h"

namespace ostrovane {

TChunkMenu::TChunkMenu(QTreeView& tree, TChunkTreeModel& model, QWidget& owner)
    : QObject(&owner), Model(model), Owner(owner) {
  CreateActions();
  connect(tree.selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected) { FollowSelection(selected); });
  connect(&model, &QAbstractItemModel::modelReset, this, [this] {
    FDetailsNode = kNoNode;
    if (FDetails) FDetails->ShowNothing();
  });
  // The checks' findings, or their cancel, change what the node's notes say.
  connect(&model, &TChunkTreeModel::ChecksDone, this, [this] {
    if (FDetails && FDetailsNode != kNoNode) ShowNodeInDetails(FDetailsNode);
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
    if (Target() != kNoNode) CopyText(JoinedLines(DetailsLines(Target())));
  }));
  connect(SaveData, &QAction::triggered, this, Application->Bind([this] { SaveDataAs(); }));
  connect(ShowAllBytes, &QAction::triggered, this, Application->Bind([this] { ShowBytes(); }));
  connect(SaveRepaired, &QAction::triggered, this, Application->Bind([this] {
    if (Target() == 0) SaveRepairedCopy(&Owner, Model);
  }));
}

void TChunkMenu::PopUp(const QModelIndex& node, const QPoint& globalPos) {
  // A platform that makes its own menu event of the Menu key would open it twice.
  if (!node.isValid() || Model.Replacing() || Menu->isVisible()) return;
  FNode = node;
  // Nothing to save or show where the size is negative.
  const bool hasData = Model.Tree().Info(Model.Node(node)).FullSize() >= 0;
  SaveData->setEnabled(hasData);
  ShowAllBytes->setEnabled(hasData);
  SaveRepaired->setVisible(Model.Node(node) == 0 && RepairOffered(Model));
  Menu->popup(globalPos);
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
  FDetailsNode = node;
  FDetails->ShowLines(DetailsLines(node));
}

std::vector<std::string> TChunkMenu::DetailsLines(NodeId node) const {
  std::vector<std::string> lines = ReportLines(Model.Report(node));
  // Notes without the checks' findings must not pass for all there are.
  if (const std::optional<std::string> notice = Model.ChecksNotice()) {
    lines.emplace_back();
    lines.push_back(*notice);
  }
  return lines;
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
