#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "measure.h"
#include "model/chunk_tree_model.h"
#include "shell/Unit1.h"
#include "shell/application.h"
#include "shell/bytes_window.h"
#include "shell/chunk_menu.h"
#include "shell/details_window.h"
#include "shell/save_data.h"

namespace ostrovane::bench {

namespace {

constexpr int kSelections = 50;
constexpr int kDetailsRepeats = 5;
constexpr int kBytesPages = 100;

// Lets the view lay itself out, then draws it now rather than when the
// platform asks, so that the clock stops with the tree on screen.
void ShowTree(TForm1& form) {
  QApplication::processEvents();
  form.TreeView1->viewport()->repaint();
  TChunkTreeModel& model = *form.Model();
  model.rowCount(model.index(0, 0));
}

// The Open command on a name, as File, Open runs it once its dialog is
// confirmed; the clock starts there.
TStopwatch OpenByName(TForm1& form, const std::string& file) {
  const QString name = QString::fromStdString(file);
  TStopwatch confirmed;
  Application->Dispatch([&] { form.OpenNamedFile(name); });
  if (form.LabelFileName->text() != name) throw std::runtime_error("the window did not open " + file);
  return confirmed;
}

// Selecting a node runs the chunk view: captions, and the dump for chunks with data.
double SelectMicroseconds(TForm1& form) {
  TChunkTreeModel& model = *form.Model();
  const QModelIndex root = model.index(0, 0);
  const int rows = model.rowCount(root);
  const auto start = TClock::now();
  for (int i = 0; i < kSelections; ++i) {
    form.TreeView1->setCurrentIndex(model.index(static_cast<int>(std::int64_t{rows} * i / kSelections), 0, root));
    QApplication::processEvents();
    form.Memo1->viewport()->repaint();
  }
  return MillisecondsSince(start) * 1000.0 / kSelections;
}

// End on the tree, as a user presses it with the root current: the last
// row current and drawn.
double EndMilliseconds(TForm1& form) {
  form.TreeView1->setCurrentIndex(form.Model()->index(0, 0));
  ShowTree(form);
  const TStopwatch end;
  QKeyEvent key(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  QApplication::sendEvent(form.TreeView1, &key);
  ShowTree(form);
  TFigures figures;
  end.Record(figures, "end");
  const QScrollBar& bar = *form.TreeView1->verticalScrollBar();
  if (bar.value() != bar.maximum()) throw std::runtime_error("End did not take the tree to its last row");
  return figures["end_ms"];
}

int OffscreenArguments(int argc) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return argc;
}

// Qt on its offscreen platform and the application object, as the window tests have them.
struct TOffscreen {
  TOffscreen(int argc, char** argv) : Argc(OffscreenArguments(argc)), Qt(Argc, argv) {
    Application.SetTitle("Ostrovane");
  }
  int Argc;
  QApplication Qt;
  TApplication Application;
};

// The node's menu item, chosen once the menu has popped up over the node.
void Choose(TForm1& form, NodeId node, QAction* TChunkMenu::*item) {
  TChunkMenu& menu = *form.ChunkMenu();
  menu.PopUp(form.Model()->IndexOf(node), form.TreeView1->mapToGlobal(QPoint()));
  menu.Menu->hide();
  (menu.*item)->trigger();
}

}  // namespace

TFigures MeasureWindow(const std::string& file, const std::string& warmUpFile, int argc, char** argv, bool marks) {
  TOffscreen offscreen(argc, argv);
  TForm1 form;
  // Qt's own delegate knows no marks: what the window's Open cost without them.
  QStyledItemDelegate plain;
  if (!marks) form.TreeView1->setItemDelegate(&plain);
  form.show();
  // A first, small file builds the view's parts, so that what
  // the big file adds is the tree's own.
  OpenByName(form, warmUpFile);
  ShowTree(form);
  TFigures figures;
  const TMemory before = ReadMemory();
  const TStopwatch open = OpenByName(form, file);
  ShowTree(form);
  open.Record(figures, marks ? "open" : "open_plain");
  if (!marks) return figures;
  const TMemory after = ReadMemory();
  const auto nodes = static_cast<double>(form.Model()->Tree().Count());
  figures["window_nodes"] = nodes;
  figures["window_bytes_per_node"] = static_cast<double>(after.Resident - before.Resident) / nodes;
  figures["window_peak_mb"] = static_cast<double>(after.Peak) / (1 << 20);
  const TStopwatch expand;
  form.TreeView1->expand(form.Model()->index(0, 0));
  ShowTree(form);
  expand.Record(figures, "expand");
  figures["expanded_peak_mb"] = static_cast<double>(ReadMemory().Peak) / (1 << 20);
  figures["scroll_end_ms"] = EndMilliseconds(form);
  figures["view_window_us"] = SelectMicroseconds(form);
  return figures;
}

TFigures MeasureDetails(const std::vector<std::string>& files, int argc, char** argv) {
  TOffscreen offscreen(argc, argv);
  TForm1 form;
  form.show();
  double slowest = 0;
  for (const std::string& file : files) {
    OpenByName(form, file);
    ShowTree(form);
    for (NodeId node = 0; node < form.Model()->Tree().Count(); ++node) {
      std::vector<double> times;
      for (int i = 0; i < kDetailsRepeats; ++i) {
        const auto start = TClock::now();
        Choose(form, node, &TChunkMenu::Details);
        form.ChunkMenu()->DetailsWindow()->Text->viewport()->repaint();
        times.push_back(MillisecondsSince(start));
      }
      std::nth_element(times.begin(), times.begin() + kDetailsRepeats / 2, times.end());
      slowest = std::max(slowest, times[kDetailsRepeats / 2]);
    }
  }
  return {{"details_ms", slowest}};
}

TFigures MeasureBytes(const std::string& file, const std::string& warmUpFile, int argc, char** argv) {
  TOffscreen offscreen(argc, argv);
  TForm1 form;
  form.show();
  OpenByName(form, warmUpFile);
  ShowTree(form);
  OpenByName(form, file);
  ShowTree(form);
  TFigures figures;
  const TMemory before = ReadMemory();
  const TStopwatch open;
  Choose(form, 1, &TChunkMenu::ShowAllBytes);
  auto* window = form.findChild<TBytesWindow*>();
  if (!window) throw std::runtime_error("Show all bytes showed no window");
  QApplication::processEvents();
  window->View->viewport()->repaint();
  open.Record(figures, "bytes_open");
  // Page by page for a while, then straight to the end, as a user does.
  const TStopwatch end;
  for (int page = 0; page <= kBytesPages; ++page) {
    QKeyEvent key(QEvent::KeyPress, page < kBytesPages ? Qt::Key_PageDown : Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(window->View, &key);
    window->View->viewport()->repaint();
  }
  end.Record(figures, "bytes_end");
  if (window->View->verticalScrollBar()->value() != window->View->verticalScrollBar()->maximum())
    throw std::runtime_error("Show all bytes did not reach the end");
  figures["bytes_memory_mb"] =
      static_cast<double>(std::max<std::int64_t>(ReadMemory().Peak - before.Resident, 0)) / (1 << 20);
  return figures;
}

TFigures MeasureSave(const std::string& file, const std::string& warmUpFile, int argc, char** argv) {
  TOffscreen offscreen(argc, argv);
  TForm1 form;
  form.show();
  OpenByName(form, warmUpFile);
  ShowTree(form);
  OpenByName(form, file);
  ShowTree(form);
  const QString target = QString::fromStdString(file + ".saved");
  QFile::remove(target);
  // The file dialog is given the name as soon as it shows; the clock
  // starts as it is confirmed.
  std::optional<TStopwatch> saving;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    dialog->selectFile(target);
    saving.emplace();
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
  });
  answer.start(1);
  Choose(form, 1, &TChunkMenu::SaveData);
  answer.stop();
  if (!saving) throw std::runtime_error("Save data as showed no file dialog");
  // The window's loop ticks every millisecond it can: the widest gap between
  // two ticks is the longest it stood still.
  double longest = 0;
  QElapsedTimer sinceTick;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
  });
  sinceTick.start();
  tick.start(1);
  while (SavesUnderway() > 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  TFigures figures;
  saving->Record(figures, "save");
  figures["save_stall_ms"] = longest;
  if (QFileInfo(target).size() != QFileInfo(QString::fromStdString(file)).size() - 20)
    throw std::runtime_error("the save did not write the whole chunk");
  QFile::remove(target);
  return figures;
}

}  // namespace ostrovane::bench
