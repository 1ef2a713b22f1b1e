#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeView>
#include <stdexcept>

#include "measure.h"
#include "model/chunk_tree_model.h"
#include "shell/Unit1.h"
#include "shell/application.h"

namespace ostrovane::bench {

namespace {

constexpr int kSelections = 50;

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

}  // namespace

TFigures MeasureWindow(const std::string& file, const std::string& warmUpFile, int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  TApplication application;
  application.SetTitle("Ostrovane");
  TForm1 form;
  form.show();
  // A first, small file builds the view's parts, so that what
  // the big file adds is the tree's own.
  OpenByName(form, warmUpFile);
  ShowTree(form);
  TFigures figures;
  const TMemory before = ReadMemory();
  const TStopwatch open = OpenByName(form, file);
  ShowTree(form);
  open.Record(figures, "open");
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
  figures["view_window_us"] = SelectMicroseconds(form);
  return figures;
}

}  // namespace ostrovane::bench
