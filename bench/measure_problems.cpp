#include "measure_problems.h"

#include <QApplication>
#include <QTableView>
#include <QTreeView>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "bench_files.h"
#include "chunks/label_search.h"
#include "chunks/offset_place.h"
#include "chunks/open_file.h"
#include "model/chunk_tree_model.h"
#include "shell/Unit1.h"
#include "shell/application.h"
#include "shell/problems_window.h"
#include "shell/tree_navigator.h"

namespace ostrovane::bench {

namespace {

constexpr int kAviFrames = 600000;
constexpr int kTenMillion = 10000000;

void PutLe32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

void Header(std::string& out, const char id[4], std::uint32_t size) {
  out.append(id, 4);
  PutLe32(out, size);
}

int OffscreenArguments(int argc) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return argc;
}

struct TOffscreen {
  TOffscreen(int argc, char** argv) : Argc(OffscreenArguments(argc)), Qt(Argc, argv) {
    Application.SetTitle("Ostrovane");
  }
  int Argc;
  QApplication Qt;
  TApplication Application;
};

// The window with a small file opened first, so that what is timed is the
// big file's own, then the big file, its tree shown with the root selected.
struct TWindowWith {
  TWindowWith(const std::string& file, const std::string& warmUp, int argc, char** argv) : Offscreen(argc, argv) {
    Form.show();
    for (const std::string& name : {warmUp, file}) {
      Application->Dispatch([&] { Form.OpenNamedFile(QString::fromStdString(name)); });
      Form.Model()->WaitForChecks(60000);
      QApplication::processEvents();
    }
    Form.Navigator()->Select(0);
    Draw();
  }
  void Draw() {
    QApplication::processEvents();
    Form.TreeView1->viewport()->repaint();
  }
  TOffscreen Offscreen;
  TForm1 Form;
};

}  // namespace

void WriteLongAvi(const std::string& name, bool faultInMovi) {
  std::string movi;
  for (int i = 0; i + 1 < kAviFrames; ++i) Header(movi, "00dc", 0);
  // The fault: the last frame's identifier, or the index after the frames,
  // which is no text.
  Header(movi, faultInMovi ? "\x01\x02\x03\x04" : "00dc", 0);
  std::string file;
  Header(file, "RIFF", static_cast<std::uint32_t>(4 + 12 + movi.size() + 8));
  file += "AVI ";
  Header(file, "LIST", static_cast<std::uint32_t>(4 + movi.size()));
  file += "movi" + movi;
  Header(file, faultInMovi ? "idx1" : "\x01\x02\x03\x04", 0);
  std::ofstream(name, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
}

void WriteDense10MWithLast(const std::string& name) {
  std::ofstream out(name, std::ios::binary);
  std::string header;
  Header(header, "RIFF", 4 + kTenMillion * 8u);
  header += "BNCH";
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::string block;
  for (int i = 0; i < 100000; ++i) Header(block, "node", 0);
  for (int i = 0; i < kTenMillion / 100000 - 1; ++i)
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  block.resize(block.size() - 8);
  Header(block, "last", 0);
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

TFigures MeasureProblemsWindow(const std::string& file, const std::string& warmUpFile, int argc, char** argv) {
  TWindowWith window(file, warmUpFile, argc, argv);
  TFigures figures;
  const TStopwatch open;
  window.Form.Navigator()->OpenProblems();
  TProblemsWindow* problems = window.Form.Navigator()->Problems();
  QApplication::processEvents();
  problems->List->viewport()->repaint();
  open.Record(figures, "problems_open");
  figures["problems_rows"] = problems->List->model()->rowCount();
  return figures;
}

// From the root, its lists collapsed; then again from the first chunk of the
// list the problem is in, that list open: Qt's tree view builds a row for
// every chunk of a list it opens, which the first step pays for.
TFigures MeasureNextProblem(const std::string& file, const std::string& warmUpFile, int argc, char** argv) {
  TWindowWith window(file, warmUpFile, argc, argv);
  TFigures figures;
  // The one fault after the root's own notes.
  const NodeId last = window.Form.Model()->Tree().Notes().Counts().PreviousNoted(kNoNode);
  const TStopwatch step;
  window.Form.Navigator()->StepToProblem(true);
  window.Draw();
  step.Record(figures, "next_problem");
  if (window.Form.Navigator()->Selected() != last)
    throw std::runtime_error("the next problem is not the fault at the end");
  const NodeId parent = window.Form.Model()->Tree().Parent(last);
  window.Form.Navigator()->Select(window.Form.Model()->Tree().Child(parent, 0));
  window.Draw();
  const TStopwatch again;
  window.Form.Navigator()->StepToProblem(true);
  window.Draw();
  again.Record(figures, "next_problem_open");
  if (window.Form.Navigator()->Selected() != last)
    throw std::runtime_error("the next problem is not the fault at the end");
  return figures;
}

// From the collapsed root, and again with the root open.
TFigures MeasureGoToOffset(const std::string& file, const std::string& warmUpFile, int argc, char** argv) {
  TWindowWith window(file, warmUpFile, argc, argv);
  TFigures figures;
  const std::int64_t middle = window.Form.Model()->WalkedFile().Origin().Identity.Size / 2 + 3;
  const auto start = TClock::now();
  for (int i = 0; i < 100; ++i) FindOffset(window.Form.Model()->Tree(), middle + i * 8);
  figures["offset_lookup_us"] = MillisecondsSince(start) * 1000 / 100;
  const TStopwatch goTo;
  window.Form.Navigator()->GoTo(QString::number(middle));
  window.Draw();
  goTo.Record(figures, "go_to");
  const TStopwatch goToOpen;
  window.Form.Navigator()->GoTo(QString::number(middle / 2));
  window.Draw();
  goToOpen.Record(figures, "go_to_open");
  if (window.Form.Model()->Tree().Info(window.Form.Navigator()->Selected()).ChunkPos - 8 > middle / 2)
    throw std::runtime_error("go to offset landed after the offset");
  return figures;
}

TFigures MeasureFind(const std::string& file) {
  TOpenIntoTree target;
  OpenRiffFile(file, target);
  TFigures figures;
  const TStopwatch find;
  const TLabelFound found = FindLabel(target.Tree, "LAST", 0);
  find.Record(figures, "find");
  if (found.Node + 1 != target.Tree.Count()) throw std::runtime_error("the last chunk was not found");
  return figures;
}

void MeasureAndPrintProblems(TCase& dense, const std::string& folder, const TOptions& options,
                             const std::function<void(TCase&, const char*)>& measure) {
  TCase damaged{"damaged", WriteDamaged, folder + "/damaged-window.riff", {}};
  damaged.Write(damaged.File);
  TCase avi{"long avi", [](const std::string& name) { WriteLongAvi(name, false); }, folder + "/long.avi", {}};
  avi.Write(avi.File);
  TCase inMovi{"in movi", [](const std::string& name) { WriteLongAvi(name, true); }, folder + "/in-movi.avi", {}};
  inMovi.Write(inMovi.File);
  TCase tenMillion{"10M, last", WriteDense10MWithLast, folder + "/dense10m-last.riff", {}};
  tenMillion.Write(tenMillion.File);
  SettleWrites();
  for (int run = 0; run < options.Runs; ++run) {
    measure(damaged, "window");
    measure(damaged, "problems");
    measure(avi, "next-problem");
    measure(inMovi, "next-problem");
    measure(dense, "go-to");
    measure(tenMillion, "find");
  }
  const double openRatio = Value(damaged, "open_ms") / Value(dense, "open_ms");
  const double memoryRatio = Value(damaged, "window_peak_mb") / Value(dense, "window_peak_mb");
  const double problems = Value(damaged, "problems_open_ms");
  const double next = Value(avi, "next_problem_ms");
  const double nextOpen = Value(inMovi, "next_problem_open_ms");
  const double goTo = Value(dense, "go_to_open_ms");
  const double find = Value(tenMillion, "find_ms");
  std::printf(
      "\nEvery problem findable (medians of %d runs)\n\n"
      "  window Open of the million with every chunk noted: %.1f ms, peak %.1f MiB;\n"
      "    the sound million: %.1f ms, peak %.1f MiB\n"
      "  the Problems window of %.0f notes, opened and drawn: %.1f ms\n"
      "  F8 from the collapsed root to the fault at the end of an AVI of 600,000 frames: %.1f ms\n"
      "    to its last frame, movi collapsed: %.1f ms (Qt's view builds a row per frame as it opens movi);\n"
      "    from its first frame, movi open: %.1f ms\n"
      "  go to an offset in the middle of the dense million: %.1f ms with the root open, %.1f ms from the\n"
      "    collapsed root (opening it builds a million rows); the lookup alone %.2f us\n"
      "  find the last of ten million labels: %.1f ms\n\n",
      options.Runs, Value(damaged, "open_ms"), Value(damaged, "window_peak_mb"), Value(dense, "open_ms"),
      Value(dense, "window_peak_mb"), Value(damaged, "problems_rows"), problems, next, Value(inMovi, "next_problem_ms"),
      nextOpen, goTo, Value(dense, "go_to_ms"), Value(dense, "offset_lookup_us"), find);
  auto verdict = [](const char* what, double figure, bool holds, const char* unit) {
    std::printf("  %s: %.2f%s, %s\n", what, figure, unit, holds ? "holds" : "DOES NOT HOLD");
  };
  verdict("every chunk noted: window Open within 1.3x of the sound file's time", openRatio, openRatio <= 1.3, "x");
  verdict("every chunk noted: window peak memory within 1.2x of the sound file's", memoryRatio, memoryRatio <= 1.2,
          "x");
  verdict("the Problems window of a million notes opens within 100 ms", problems, problems <= 100, " ms");
  verdict("the next problem across 600,000 chunks within 50 ms", next, next <= 50, " ms");
  verdict("  the same across the open movi list", nextOpen, nextOpen <= 50, " ms");
  verdict("go to offset in the dense million within 10 ms (root open)", goTo, goTo <= 10, " ms");
  verdict("find among ten million chunks within 1 s", find, find <= 1000, " ms");
}

}  // namespace ostrovane::bench
