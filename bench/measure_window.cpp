#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeView>
#include <optional>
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

// File, Open through the menu, with the dialog answered as a user would; the
// clock starts when the dialog is confirmed.
std::optional<TStopwatch> OpenThroughMenu(TForm1& form, const std::string& file) {
  std::optional<TStopwatch> confirmed;
  QTimer::singleShot(0, form.OpenDialog1, [&] {
    // Typed into the name field: selectFile would leave the last file selected
    // in the list, and the list's selection wins.
    auto* field = form.OpenDialog1->findChild<QLineEdit*>("fileNameEdit");
    if (field == nullptr) return form.OpenDialog1->reject();
    field->setText(QString::fromStdString(file));
    if (QCompleter* completer = field->completer()) completer->popup()->hide();
    confirmed.emplace();
    // QFileDialog's own accept, through the public slot of the dialog base.
    static_cast<QDialog*>(form.OpenDialog1)->accept();
  });
  form.Open1->trigger();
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
  // A first, small file builds the dialog and the view's parts, so that what
  // the big file adds is the tree's own.
  OpenThroughMenu(form, warmUpFile);
  ShowTree(form);
  TFigures figures;
  const TMemory before = ReadMemory();
  const std::optional<TStopwatch> open = OpenThroughMenu(form, file);
  ShowTree(form);
  if (!open) throw std::runtime_error("the Open dialog did not take the name");
  open->Record(figures, "open");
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
