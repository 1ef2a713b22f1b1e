#include "shell/problems_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "model/chunk_tree_model.h"
#include "model/problems_model.h"
#include "shell/tree_navigator.h"

namespace ostrovane {

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 380;
constexpr int kMargin = 4;

QString Counted(std::uint32_t count, const char* one, const char* many) {
  return QString::number(count) + " " + (count == 1 ? one : many);
}

// The kind column shows the tree's icons beside "Fact" and "Hint".
class TKindDelegate : public QStyledItemDelegate {
 public:
  explicit TKindDelegate(QObject* parent)
      : QStyledItemDelegate(parent),
        Warning(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)),
        Information(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation)) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant mark = index.data(TProblemsModel::kMarkRole);
    if (!mark.isValid()) return;
    option->icon = static_cast<TNodeMark>(mark.toInt()) == TNodeMark::Fact ? Warning : Information;
    option->features |= QStyleOptionViewItem::HasDecoration;
    const int side = option->fontMetrics.ascent();
    option->decorationSize = QSize(side, side);
  }

 private:
  QIcon Warning;
  QIcon Information;
};

}  // namespace

TProblemsWindow::TProblemsWindow(TChunkTreeModel& model, TTreeNavigator& navigator, QWidget* owner)
    : QWidget(owner, Qt::Window), Model(model), Navigator(navigator) {
  setAccessibleName("Problems");
  Problems = new TProblemsModel(model, this);
  auto* filterLabel = new QLabel("Show:", this);
  Filter = new QComboBox(this);
  Filter->addItems({"Facts and hints", "Facts", "Hints"});
  Filter->setAccessibleName("Show");
  filterLabel->setBuddy(Filter);
  HexOffsets = new QCheckBox("Hexadecimal offsets", this);
  Copy = new QPushButton("Copy", this);
  Copy->setAccessibleName("Copy");
  Copy->setToolTip("Copies the selected rows, or every row where none is selected, as text");
  Message = new QLabel(this);
  Message->setWordWrap(true);
  Message->setAccessibleName("Message");
  Message->hide();
  // A table, not a tree: it keeps nothing per row, so a million rows cost
  // no more to show than a screenful.
  List = new QTableView(this);
  List->setAccessibleName("Problems list");
  // The rows' height set before there are rows: set after, each of a
  // million rows would be resized, and said to be, one by one.
  List->verticalHeader()->hide();
  List->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  List->verticalHeader()->setDefaultSectionSize(List->fontMetrics().height() + 4);
  List->setModel(Problems);
  List->setShowGrid(false);
  List->setWordWrap(false);
  List->setTabKeyNavigation(false);
  List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  List->setItemDelegateForColumn(TProblemsModel::KindColumn, new TKindDelegate(List));
  List->horizontalHeader()->setStretchLastSection(true);
  List->horizontalHeader()->setHighlightSections(false);
  List->setColumnWidth(TProblemsModel::KindColumn, 60);
  List->setColumnWidth(TProblemsModel::PathColumn, 240);
  List->setColumnWidth(TProblemsModel::OffsetColumn, 80);
  auto* controls = new QHBoxLayout;
  controls->addWidget(filterLabel);
  controls->addWidget(Filter);
  controls->addWidget(HexOffsets);
  controls->addStretch(1);
  controls->addWidget(Copy);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->addLayout(controls);
  layout->addWidget(Message);
  layout->addWidget(List, 1);

  connect(Filter, &QComboBox::currentIndexChanged, this, [this](int shown) {
    Problems->Show(static_cast<TProblemsModel::TShown>(shown));
    UpdateTitle();
  });
  connect(HexOffsets, &QCheckBox::toggled, Problems, &TProblemsModel::SetHexOffsets);
  connect(Copy, &QPushButton::clicked, this, &TProblemsWindow::CopyRows);
  // A row the user selects, not the current row the view sets as it takes
  // the focus: opening the window selects nothing in the tree.
  connect(List->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { FollowRow(List->selectionModel()->currentIndex()); });
  connect(Problems, &QAbstractItemModel::modelReset, this, [this] {
    CopyWaiting.reset();
    Say({});
    UpdateTitle();
  });
  connect(Problems, &TProblemsModel::NotesReady, this, [this] {
    if (CopyWaiting) FinishCopy();
  });
  auto* copy = new QShortcut(QKeySequence::Copy, List);
  copy->setContext(Qt::WidgetShortcut);
  connect(copy, &QShortcut::activated, this, &TProblemsWindow::CopyRows);
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  close->setContext(Qt::WindowShortcut);
  connect(close, &QShortcut::activated, this, &QWidget::close);
  resize(kWidth, kHeight);
  UpdateTitle();
  List->setFocus();
}

void TProblemsWindow::UpdateTitle() {
  const TNoteCounts::TCount counts = Problems->Counts();
  QString title =
      "Problems: " + Counted(counts.Facts, "fact", "facts") + " and " + Counted(counts.Hints, "hint", "hints");
  if (Problems->Stopped()) title += ", and the walk stopped on a failed read";
  if (!Model.Tree().Empty()) title += " — " + QString::fromStdString(Model.Origin().FileName);
  setWindowTitle(title);
}

void TProblemsWindow::Say(const QString& message) {
  Message->setText(message);
  Message->setVisible(!message.isEmpty());
}

void TProblemsWindow::FollowRow(const QModelIndex& current) {
  if (!current.isValid() || !List->selectionModel()->isRowSelected(current.row())) return;
  const NodeId node = Problems->NodeOf(current.row());
  if (node != kNoNode) Navigator.Select(node);
}

void TProblemsWindow::CopyRows() {
  std::vector<int> rows;
  for (const QModelIndex& index : List->selectionModel()->selectedRows()) rows.push_back(index.row());
  if (rows.empty())
    for (int row = 0; row < Problems->rowCount(); ++row) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  if (rows.empty()) return;
  if (static_cast<int>(rows.size()) > kCopyLimit) {
    Say(QString("%1 rows are chosen; at most %2 rows are copied at once. Select fewer rows, or show facts or hints "
                "alone.")
            .arg(rows.size())
            .arg(kCopyLimit));
    return;
  }
  CopyWaiting = std::move(rows);
  FinishCopy();
}

void TProblemsWindow::FinishCopy() {
  const std::vector<int>& rows = *CopyWaiting;
  QString text;
  int firstPending = -1;
  int lastPending = -1;
  for (const int row : rows) {
    if (const std::optional<QString> line = Problems->RowText(row)) {
      text += *line + '\n';
      continue;
    }
    if (firstPending < 0) firstPending = row;
    lastPending = row;
  }
  if (firstPending >= 0) {
    Say("Making the notes again from the file to copy them…");
    Problems->MakeRows(firstPending, lastPending);
    return;
  }
  QApplication::clipboard()->setText(text);
  CopyWaiting.reset();
  Say({});
}

}  // namespace ostrovane
