#include "shell/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <new>

#include "chunks/open_file.h"
#include "inspect/chunk_view.h"
#include "model/chunk_tree_model.h"
#include "platform/visible_text.h"
#include "shell/application.h"
#include "shell/checks_progress.h"
#include "shell/chunk_marks.h"
#include "shell/chunk_menu.h"
#include "shell/look.h"
#include "shell/tree_navigator.h"
#include "shell/widgets.h"
#include "version.h"

namespace ostrovane {

TForm1* Form1 = nullptr;

// The classic silver: the desktop's own button face is nearly white here,
// and the titles, drawn in the window colour, would not show on it.
const QColor clBtnFace(0xC0, 0xC0, 0xC0);
const QColor clWhite(0xFF, 0xFF, 0xFF);

namespace {

// Designed at 96 pixels per inch.
constexpr int kChunkPanelWidth = 297;
constexpr int kHeaderHeight = 64;
constexpr int kTreeIndent = 19;

const QString kAboutText = QStringLiteral(
    "Ostrovane\n"
    "A viewer for RIFF and RIFX files\n"
    "Shows their chunks as a tree and each chunk's data as a dump\n"
    "Version " OSTROVANE_VERSION
    "\n"
    "\n"
    "Made by the Ostrovane developers\n"
    "Free software, without any warranty");

QFrame* NewPanel(QWidget* parent, QFrame::Shape shape) {
  auto* panel = new QFrame(parent);
  panel->setFrameShape(shape);
  panel->setFrameShadow(QFrame::Raised);
  panel->setLineWidth(1);
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, clBtnFace);
  panel->setPalette(palette);
  return panel;
}

template <class TKind = QLabel>
TKind* NewLabel(QWidget* parent, int left, int top, const QString& text = {}) {
  auto* label = new TKind(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->move(left, top);
  label->adjustSize();
  return label;
}

// The Open command's refusal box: the name copy as its text.
void ShowRefusal(const std::string& nameCopy, const char* caption) {
  Application->MessageBox(QFile::decodeName(QByteArray::fromStdString(nameCopy)), caption, MB_OKCANCEL);
}

}  // namespace

void SetCaption(QLabel* label, const std::string& caption) {
  QString text = QString::fromStdString(caption);
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  label->setText(text);
  label->adjustSize();
}

// What the Open command changes, applied to this window.
class TForm1::TOpenIntoWindow : public TOpenTarget {
 public:
  explicit TOpenIntoWindow(TForm1& form) : Form(form) {}
  // After a failed walk: its error is the one the box shows.
  ~TOpenIntoWindow() override {
    try {
      Form.FModel->EndReplace();
    } catch (const std::bad_alloc&) {
      // The tree is shown empty.
    }
  }
  // After a whole walk: the checks may still run out of memory, and the box says so.
  void End() { Form.FModel->EndReplace(); }
  TOpenIntoWindow(const TOpenIntoWindow&) = delete;
  TOpenIntoWindow& operator=(const TOpenIntoWindow&) = delete;
  TOpenIntoWindow(TOpenIntoWindow&&) = delete;
  TOpenIntoWindow& operator=(TOpenIntoWindow&&) = delete;

  void RefuseLocked(const std::string& nameCopy) override { ShowRefusal(nameCopy, kLockedCaption); }
  void RefuseNotRiff(const std::string& nameCopy) override { ShowRefusal(nameCopy, kNotRiffCaption); }
  void ShowFile(bool msbFirst, const std::string& nameCopy) override {
    Form.FShownName = Form.FOpeningName;
    Form.MSBFirst = msbFirst;
    SetCaption(Form.LabelByteOrder, ByteOrderCaption(msbFirst));
    // One line whatever the name holds: its control characters and the
    // bytes that are no UTF-8 show as the dump writes them ("\x0A", "\xE9").
    Form.LabelFileName->setText(QString::fromStdString(VisibleText(nameCopy)));
    Form.LabelFileName->adjustSize();
  }
  // While the tree is being replaced, selection changes are ignored (the
  // model is in its reset until the walk ends). The new tree's byte order
  // is the one the header check has just set.
  TChunkTree& ReplaceTree(const TFileOrigin& origin) override {
    TFileOrigin shown = origin;
    shown.MSBFirst = Form.MSBFirst;
    return Form.FModel->BeginReplace(shown);
  }

 private:
  TForm1& Form;
};

// Files dropped anywhere on the window: the window takes the drop, whatever
// lies under it, and opens the first file once the drop has ended.
class TForm1::TDropOpener : public QObject {
 public:
  explicit TDropOpener(TForm1& form) : QObject(&form), Form(form) {}

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        if (urls.isEmpty()) return true;
        drop->acceptProposedAction();
        Form.OpenDropped(urls.first());
        return true;
      }
      default: return false;
    }
  }

 private:
  TForm1& Form;
};

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  Form1 = this;
  Application->SetMainForm(this);
  CreateComponents();
  BindHandlers();
  Application->Dispatch([this] { FormCreate(this); });
}

TForm1::~TForm1() {
  disconnect(FFocusFollowed);
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::CreateComponents() {
  setWindowTitle(Application->Title());
  setFont(WindowFont());
  setAcceptDrops(true);
  installEventFilter(new TDropOpener(*this));
  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
  OpenDialog1->setFileMode(QFileDialog::AnyFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  CreateMenu();
  auto* client = new QWidget(this);
  auto* layout = new QHBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(CreateFileSide(), 1);
  layout->addWidget(CreateChunkSide(), 0);
  setCentralWidget(client);
  // The window can be made as small as the desktop allows; what does not
  // fit is clipped rather than holding the window at its layout's minimum.
  client->setMinimumSize(1, 1);
  setMinimumSize(1, 1);
  setTabOrder(TreeView1, Memo1);
  move(200, 108);
  resize(505, 381 + MainMenu1->sizeHint().height());
}

void TForm1::CreateMenu() {
  MainMenu1 = menuBar();
  File1 = MainMenu1->addMenu("File");
  Open1 = File1->addAction("Open");
  N1 = File1->addSeparator();
  Exit1 = File1->addAction("Exit");
  N2 = MainMenu1->addMenu("?");
  Info1 = N2->addAction("About");
  OpenAgain1 = new QAction(this);
  OpenAgain1->setShortcut(QKeySequence(Qt::Key_F5));
  OpenAgain1->setShortcutContext(Qt::WindowShortcut);
  addAction(OpenAgain1);
}

QFrame* TForm1::CreateHeaderPanel(QFrame* parent, QLabel*& title, const QString& titleText) {
  auto* header = new QFrame(parent);
  header->setFixedHeight(kHeaderHeight);
  auto* layout = new QVBoxLayout(header);
  layout->setContentsMargins(0, 0, 0, 0);
  title = new TEngravedTitle(titleText, header);
  title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  title->setFont(TitleFont());
  QPalette palette = title->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Base));
  title->setPalette(palette);
  layout->addWidget(title);
  layout->addStretch(1);
  return header;
}

QFrame* TForm1::CreateFileSide() {
  PanelFile = NewPanel(this, QFrame::Panel);
  auto* layout = new QVBoxLayout(PanelFile);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PanelFileTop = CreateHeaderPanel(PanelFile, Label4, "File");
  LabelFileName = NewLabel<TFileNameLabel>(PanelFileTop, 8, 24);
  LabelByteOrder = NewLabel(PanelFileTop, 8, 40);
  layout->addWidget(PanelFileTop);
  CreateTree(PanelFile);
  layout->addWidget(TreeView1, 1);
  return PanelFile;
}

QFrame* TForm1::CreateChunkSide() {
  PanelChunk = NewPanel(this, QFrame::Panel);
  PanelChunk->setFixedWidth(kChunkPanelWidth);
  auto* layout = new QVBoxLayout(PanelChunk);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PanelChunkTop = CreateHeaderPanel(PanelChunk, Label2, "Chunk");
  Label1 = NewLabel(PanelChunkTop, 26, 24, "Chunk ID:");
  LabelChunkID = NewLabel(PanelChunkTop, 78, 24);
  Label3 = NewLabel(PanelChunkTop, 14, 40, "Chunk Data:");
  LabelChunkPos = NewLabel<TCaptionLabel>(PanelChunkTop, 79, 40);
  layout->addWidget(PanelChunkTop);
  CreateMemo(PanelChunk);
  layout->addWidget(Memo1, 1);
  return PanelChunk;
}

void TForm1::CreateTree(QFrame* panel) {
  auto* tree = new TChunkTreeView(panel);
  TreeView1 = tree;
  TreeView1->setAccessibleName("Chunks");
  FModel = new TChunkTreeModel(this);
  TreeView1->setModel(FModel);
  TreeView1->setItemDelegate(new TMarkDelegate(TreeView1));
  FNavigator = new TTreeNavigator(*TreeView1, *FModel, *this);
  FChunkMenu = new TChunkMenu(*TreeView1, *FModel, *this, *FNavigator);
  new TChecksProgress(*this, *FModel);
  // Checks that could not run, for the file changed since the walk, must
  // not pass for a file without findings: said once the Open command is done.
  connect(FModel, &TChunkTreeModel::ChecksDone, this, Application->Bind([this] {
    if (const std::optional<std::string>& skipped = FModel->ChecksSkipped()) throw EFileChanged(*skipped);
  }),
          Qt::QueuedConnection);
  tree->MenuAsked = [this](const QModelIndex& node, const QPoint& place, bool byKeyboard) {
    FChunkMenu->PopUp(node, place, byKeyboard);
  };
  TreeView1->setHeaderHidden(true);
  TreeView1->setIndentation(kTreeIndent);
  TreeView1->setRootIsDecorated(true);
  TreeView1->setUniformRowHeights(true);
  TreeView1->setSortingEnabled(false);
  TreeView1->setDragEnabled(false);
  TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  TreeView1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  TreeView1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // Labels are never cut: one wider than the tree gives a horizontal scroll bar.
  TreeView1->setTextElideMode(Qt::ElideNone);
  TreeView1->header()->setStretchLastSection(false);
  TreeView1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  TreeView1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The classic style draws the dotted lines that join the nodes.
  if (QStyle* lines = QStyleFactory::create("Windows")) {
    lines->setParent(TreeView1);
    TreeView1->setStyle(lines);
  }
  // The selection shows only while the tree has the focus.
  ShowSelectionFor(nullptr);
  FFocusFollowed =
      connect(qApp, &QApplication::focusChanged, TreeView1, [this](QWidget*, QWidget* now) { ShowSelectionFor(now); });
}

void TForm1::ShowSelectionFor(QWidget* focused) {
  // The details, the bytes and the problems are windows of this one's own.
  const QWidget* window = focused ? focused->window() : nullptr;
  const bool described = window && window != this && window->parentWidget() == this && !window->isModal();
  const QPalette shown = QApplication::palette(TreeView1);
  QPalette palette = TreeView1->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   described ? shown.color(QPalette::Active, QPalette::Highlight)
                             : palette.color(QPalette::Inactive, QPalette::Base));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   described ? shown.color(QPalette::Active, QPalette::HighlightedText)
                             : palette.color(QPalette::Inactive, QPalette::Text));
  TreeView1->setPalette(palette);
}

void TForm1::CreateMemo(QFrame* panel) {
  Memo1 = new QPlainTextEdit(panel);
  Memo1->setAccessibleName("Chunk data");
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setFont(MemoFont());
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setTabChangesFocus(true);
  Memo1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // Files are dropped on the window, not into the read-only dump.
  Memo1->setAcceptDrops(false);
  Memo1->viewport()->setAcceptDrops(false);
}

void TForm1::BindHandlers() {
  connect(Open1, &QAction::triggered, this, Application->Bind([this] { SpeedButton1Click(Open1); }));
  connect(Exit1, &QAction::triggered, this, Application->Bind([this] { Exit1Click(Exit1); }));
  connect(Info1, &QAction::triggered, this, Application->Bind([this] { Button1Click(Info1); }));
  connect(OpenAgain1, &QAction::triggered, this, Application->Bind([this] { OpenAgain(); }));
  // A selection that moves, not one that is clicked again, runs the view.
  connect(TreeView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected) {
            const QModelIndex node = selected.indexes().value(0);
            Application->Dispatch([&] { TreeView1Change(TreeView1, node); });
          });
}

void TForm1::FormCreate(QObject*) {
  LabelChunkID->clear();
  LabelChunkPos->clear();
  LabelFileName->clear();
  LabelByteOrder->clear();
}

void TForm1::Exit1Click(QObject*) { close(); }

void TForm1::closeEvent(QCloseEvent* event) {
  FModel->StopChecks();
  QMainWindow::closeEvent(event);
}

void TForm1::Button1Click(QObject*) { Application->MessageBox(kAboutText, Application->Title(), MB_OK); }

void TForm1::SpeedButton1Click(QObject*) {
  if (const std::optional<QString> name = AskForFileName()) OpenNamedFile(*name);
}

std::optional<QString> TForm1::AskForFileName() {
  // The dialog offers the name it confirmed last.
  if (!FLastFileName.isEmpty()) OpenDialog1->selectFile(FLastFileName);
  if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) return std::nullopt;
  FLastFileName = OpenDialog1->selectedFiles().first();
  return FLastFileName;
}

void TForm1::OpenNamedFile(const QString& name) { OpenNamedFileBytes(QFile::encodeName(name).toStdString()); }

void TForm1::OpenNamedFileBytes(const std::string& name) {
  FOpeningName = name;
  TOpenIntoWindow target(*this);
  OpenRiffFile(name, target);
  target.End();
}

void TForm1::OpenAgain() {
  if (!FShownName.empty()) OpenNamedFileBytes(FShownName);
}

void TForm1::OpenWhenShown(const QString& name) { OpenWhenShownBytes(QFile::encodeName(name).toStdString()); }

void TForm1::OpenWhenShownBytes(const std::string& name) {
  QTimer::singleShot(0, this, [this, name] { Application->Dispatch([&] { OpenNamedFileBytes(name); }); });
}

void TForm1::OpenDropped(const QUrl& url) {
  if (url.isLocalFile()) {
    OpenWhenShown(url.toLocalFile());
    return;
  }
  // What cannot be opened by name is refused as a name that cannot be opened.
  const std::string name = url.toString().toStdString();
  QTimer::singleShot(0, this, [name] { Application->Dispatch([&] { ShowRefusal(NameCopy(name), kLockedCaption); }); });
}

void TForm1::TreeView1Change(QObject*, const QModelIndex& Node) {
  if (!Node.isValid() || FModel->Replacing()) return;
  const TInfo info = FModel->Tree().Info(FModel->Node(Node));
  const TChunkView view = DescribeChunk(info);
  SetCaption(LabelChunkID, view.IdCaption);
  SetCaption(LabelChunkPos, view.RangeCaption);
  Memo1->clear();
  SetMemoColour(view.Grey);
  if (view.DumpLength == 0) return;
  // Read through the file this tree was built from, held open since, and
  // only while it is still the file the walk read.
  for (const std::string& line : ReadDump(FModel->WalkedFile(), info, view.DumpLength))
    Memo1->appendPlainText(QString::fromStdString(line));
  // Appending follows the end; the first bytes matter most.
  Memo1->moveCursor(QTextCursor::Start);
  Memo1->verticalScrollBar()->setValue(0);
}

void TForm1::SetMemoColour(bool buttonFace) {
  QPalette palette = Memo1->palette();
  const QColor colour = buttonFace ? clBtnFace : clWhite;
  palette.setColor(QPalette::Active, QPalette::Base, colour);
  palette.setColor(QPalette::Inactive, QPalette::Base, colour);
  Memo1->setPalette(palette);
}

}  // namespace ostrovane
