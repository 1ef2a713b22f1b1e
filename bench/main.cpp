// Speed and memory of opening files of a million chunks (and ten million),
// side by side with the bare walk over the mapped file, the window, the
// command-line dump, showriff and dd. Run with no arguments; it prints one
// table and what it means.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_files.h"
#include "cases.h"
#include "measure.h"
#include "measure_checks.h"
#include "measure_decode.h"
#include "measure_problems.h"
#include "measure_repair.h"
#include "process.h"
#include "tools.h"
#include "verdict.h"

namespace ostrovane::bench {

namespace {

constexpr double kMiB = 1 << 20;

// Reads the name and value pairs a child process prints, separated by white space, so a name must
// hold none. Reading stops at the first pair that does not parse, and a name given twice keeps its
// last value.
TFigures ParseFigures(const std::string& output) {
  TFigures figures;
  std::istringstream lines(output);
  std::string name;
  double value = 0;
  while (lines >> name >> value) figures[name] = value;
  return figures;
}

// The first three figures of /proc/loadavg: how busy the machine was.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  // Anything but three readable fields, such as a system without this file, gives "unknown" and
  // does not stop the benchmark.
  if (!(in >> one >> five >> fifteen)) return "unknown";
  return one + " " + five + " " + fifteen + " on " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " processors";
}

// One measurement in a fresh process of its own.
void MeasureInChild(TCase& sample, const char* mode, const std::string& warmUpFile) {
  // The child is this same program: main sees --measure and hands over to RunMeasurement, which
  // prints its figures for ParseFigures. A new process matters most for peak memory, which would
  // otherwise carry over from one measurement to the next.
  const TRun run = RunProcess({ThisProgram(), "--measure", mode, sample.File, warmUpFile}, true);
  // A failed run adds no sample and leaves no gap, so a figure may end up with fewer samples than
  // there were runs. PerRun has to allow for that.
  if (!run.Succeeded) {
    std::fprintf(stderr, "the %s measurement of %s failed\n", mode, sample.Name);
    return;
  }
  for (const auto& [name, value] : ParseFigures(run.Output)) sample.Samples[name].push_back(value);
}

// The format must take one double and bring its own closing bar, as " %10.2f |" does. The target
// is only text for the last column: the limits that decide a verdict are stated again in the
// functions that print the targets, so a changed limit has to be changed in both.
void PrintRow(const char* label, const std::vector<TCase>& cases, const char* key, const char* format,
              const char* target = "") {
  std::printf("| %-40s |", label);
  for (const TCase& sample : cases) {
    const double value = Value(sample, key);
    // Value gives NaN for a figure this case never had, which is how rows that concern one case
    // alone leave the others with a dash.
    if (std::isnan(value))
      std::printf(" %10s |", "-");
    else
      std::printf(format, value);
  }
  std::printf(" %-14s |\n", target);
}

// Looks the key up without creating it. An empty entry made here would pass the count() checks
// that decide which verdicts are printed.
std::vector<double> SamplesOf(const TCase& sample, const std::string& key) {
  const auto found = sample.Samples.find(key);
  return found == sample.Samples.end() ? std::vector<double>{} : found->second;
}

// Run by run where both figures were taken in every run, so that a verdict
// sees each run's figure and their spread; else one figure of the medians.
template <class TCombine>
std::vector<double> PerRun(const std::vector<double>& first, const std::vector<double>& second, TCombine combine) {
  // With divides, {6, 8, 10} and {2, 4, 5} give {3, 2, 2}. If the second had only {2, 4}, the same
  // index would no longer mean the same run, so the medians 8 and 3 give the single figure 2.67.
  if (first.empty() || second.empty()) return {};
  if (first.size() != second.size()) return {combine(Median(first), Median(second))};
  std::vector<double> figures;
  for (std::size_t run = 0; run < first.size(); ++run) figures.push_back(combine(first[run], second[run]));
  return figures;
}

// Stores a derived figure beside the measured ones, where the rows and verdicts find it by key. By
// default it divides first by second.
template <class TCombine = std::divides<double>>
void SetPerRun(TCase& sample, const std::string& key, const std::vector<double>& first,
               const std::vector<double>& second, TCombine combine = {}) {
  std::vector<double> figures = PerRun(first, second, combine);
  // Where either side was not measured the key stays absent, and the table shows a dash.
  if (!figures.empty()) sample.Samples[key] = std::move(figures);
}

void AddRatio(std::vector<TCase>& cases, const char* key, const char* over, const char* under) {
  for (TCase& sample : cases) SetPerRun(sample, key, SamplesOf(sample, over), SamplesOf(sample, under));
}

// What ostrovane-dump holds beyond the tree that the core scan grows by and
// beyond what it needs for a file of three chunks.
void AddDumpMemory(TCase& sample) {
  // Medians, used as constants for all runs, while the peaks below are taken run by run. For
  // example, 48 bytes for each of 1000000 nodes make a tree of 45.8 MiB; a peak of 60 MiB against
  // 4 MiB for the tiny file then leaves 10.2 MiB beyond the tree.
  const double nodes = Value(sample, "nodes");
  const double tree = Value(sample, "core_bytes_per_node") * nodes / kMiB;
  for (const std::string kind : {"text", "json"}) {
    const auto peak = SamplesOf(sample, "dump_" + kind + "_peak_mb");
    const auto tiny = SamplesOf(sample, "dump_tiny_peak_mb");
    SetPerRun(sample, "dump_" + kind + "_beyond_mb", peak, tiny,
              [tree](double big, double small) { return big - small - tree; });
    // The growth over the tiny file spread over the nodes, with the tree still in it; the figure
    // above has the tree taken out.
    SetPerRun(sample, "dump_" + kind + "_bytes_per_node", peak, tiny,
              [nodes](double big, double small) { return (big - small) * kMiB / nodes; });
  }
}

// "text" or "json", as the figures' names have it, as the rows say it.
std::string TreeName(const std::string& kind) { return kind == "text" ? "text tree" : "JSON tree"; }

// Both trees of the million in one LIST against the flat file's.
void AddInListFigures(TCase& sample) {
  // Both sides are read from the same case: the list file has no column of its own, its samples
  // stand under list_ keys beside the flat file's.
  for (const std::string kind : {"text", "json"}) {
    SetPerRun(sample, "list_" + kind + "_over_flat", SamplesOf(sample, "list_" + kind + "_ms"),
              SamplesOf(sample, "dump_" + kind + "_ms"));
    SetPerRun(sample, "list_" + kind + "_beyond_flat_mb", SamplesOf(sample, "list_" + kind + "_peak_mb"),
              SamplesOf(sample, "dump_" + kind + "_peak_mb"), std::minus<double>());
  }
}

// Work that is linear in the chunks gives about 10 for ten times as many; the limit of 11 used for
// these keys leaves a tenth for the rest.
void AddGrowth(TCase& large, const TCase& small) {
  for (const char* key : {"core_ms", "dump_text_ms", "dump_json_ms"})
    SetPerRun(large, std::string(key) + "_growth", SamplesOf(large, key), SamplesOf(small, key));
}

// Has to run after the measurements it draws on and before anything is printed, since it works
// from the samples present at the time. Ratios whose figures are missing are passed over, so it
// also serves a run that measured the scans alone.
void AddDerived(std::vector<TCase>& cases) {
  AddRatio(cases, "core_over_floor", "core_ms", "floor_ms");
  AddRatio(cases, "open_over_core", "open_ms", "core_ms");
  AddRatio(cases, "marks_over_plain", "open_ms", "open_plain_ms");
  AddRatio(cases, "core_over_floor_cpu", "core_cpu_ms", "floor_cpu_ms");
  AddRatio(cases, "open_over_core_cpu", "open_cpu_ms", "core_cpu_ms");
  AddRatio(cases, "dump_over_showriff", "dump_text_ms", "showriff_ms");
  AddRatio(cases, "least_over_showriff", "least_listing_ms", "showriff_ms");
  AddRatio(cases, "dump_over_least", "dump_text_ms", "least_listing_ms");
  AddRatio(cases, "json_over_text", "dump_json_ms", "dump_text_ms");
  AddRatio(cases, "summaries_over_text", "dump_summaries_ms", "dump_text_ms");
  AddRatio(cases, "extract_over_dd", "extract_ms", "dd_ms");
  for (TCase& sample : cases) {
    AddDumpMemory(sample);
    AddInListFigures(sample);
    // The peak for the file of three chunks stands for what the program needs anyway; what is left
    // is what extracting the big chunk added.
    SetPerRun(sample, "extract_growth_mb", SamplesOf(sample, "extract_peak_mb"), SamplesOf(sample, "dump_tiny_peak_mb"),
              std::minus<double>());
  }
  // By position: ten million over one million.
  AddGrowth(cases[1], cases[0]);
}

// Each row names a key that a measurement or AddDerived stored. A misspelt key raises no error, it
// only prints a row of dashes.
void PrintCoreRows(const std::vector<TCase>& cases) {
  PrintRow("file size (MB)", cases, "file_mb", " %10.1f |");
  PrintRow("nodes", cases, "nodes", " %10.0f |");
  PrintRow("floor: header walk, mapped (ms)", cases, "floor_ms", " %10.2f |");
  PrintRow("  walk alone, pages mapped before (ms)", cases, "walk_alone_ms", " %10.2f |");
  PrintRow("core scan: OpenRiffFile (ms)", cases, "core_ms", " %10.2f |");
  PrintRow("  core / floor", cases, "core_over_floor", " %10.2f |", "<= 3");
  PrintRow("  ten million / a million", cases, "core_ms_growth", " %10.2f |", "<= 11");
  PrintRow("  tree's storage in huge pages (MiB)", cases, "core_huge_mb", " %10.1f |");
  PrintRow("child index, rebuilt (ms)", cases, "index_ms", " %10.2f |");
  PrintRow("notes of the scan", cases, "notes", " %10.0f |", "0");
  PrintRow("damaged: every chunk noted, core (ms)", cases, "damaged_core_ms", " %10.2f |");
  PrintRow("  damaged / dense core scan", cases, "damaged_over_dense", " %10.2f |", "<= 2");
  PrintRow("  notes counted", cases, "damaged_notes", " %10.0f |");
  PrintRow("  notes kept", cases, "damaged_notes_kept", " %10.0f |", "<= 4096");
  PrintRow("window Open until tree shown (ms)", cases, "open_ms", " %10.2f |");
  PrintRow("  window Open / core scan", cases, "open_over_core", " %10.2f |", "<= 2");
  PrintRow("  the same, tree drawn without marks (ms)", cases, "open_plain_ms", " %10.2f |");
  PrintRow("  with marks / without", cases, "marks_over_plain", " %10.2f |", "<= 1.1");
  PrintRow("processor time: floor (ms)", cases, "floor_cpu_ms", " %10.2f |");
  PrintRow("processor time: core scan (ms)", cases, "core_cpu_ms", " %10.2f |");
  PrintRow("  core / floor", cases, "core_over_floor_cpu", " %10.2f |", "<= 3");
  PrintRow("processor time: window Open (ms)", cases, "open_cpu_ms", " %10.2f |");
  PrintRow("  window Open / core scan", cases, "open_over_core_cpu", " %10.2f |", "<= 2");
  PrintRow("core tree, bytes per node", cases, "core_bytes_per_node", " %10.1f |", "<= 48, 10M<=1M");
  PrintRow("window growth, bytes per node", cases, "window_bytes_per_node", " %10.1f |", "<= 48");
  PrintRow("window peak RSS (MB)", cases, "window_peak_mb", " %10.1f |");
  PrintRow("expand the root in the window (ms)", cases, "expand_ms", " %10.1f |", "<= 1000");
  PrintRow("  window peak RSS after it (MB)", cases, "expanded_peak_mb", " %10.1f |");
  PrintRow("  then End: the tree at its last row (ms)", cases, "scroll_end_ms", " %10.1f |", "<= 100");
  PrintRow("chunk view, core: captions+dump (us)", cases, "view_core_us", " %10.1f |");
  PrintRow("chunk view, window: select+dump (us)", cases, "view_window_us", " %10.1f |");
  PrintRow("syscalls of a core scan (strace -c -f)", cases, "scan_calls", " %10.0f |", "<< chunks");
  PrintRow("  of which reads", cases, "scan_reads", " %10.0f |");
}

void PrintDumpRows(const std::vector<TCase>& cases) {
  PrintRow("ostrovane-dump, text tree (ms)", cases, "dump_text_ms", " %10.1f |");
  PrintRow("  ten million / a million", cases, "dump_text_ms_growth", " %10.2f |", "<= 11");
  PrintRow("showriff, same file (ms)", cases, "showriff_ms", " %10.1f |");
  PrintRow("  text tree / showriff", cases, "dump_over_showriff", " %10.3f |");
  PrintRow("least listing, same file (ms)", cases, "least_listing_ms", " %10.1f |");
  PrintRow("  least listing / showriff", cases, "least_over_showriff", " %10.3f |");
  PrintRow("  text tree / least listing", cases, "dump_over_least", " %10.2f |", "<= 1.5");
  PrintRow("ostrovane-dump --json (ms)", cases, "dump_json_ms", " %10.1f |");
  PrintRow("  JSON / text tree", cases, "json_over_text", " %10.2f |", "<= 2");
  PrintRow("  ten million / a million", cases, "dump_json_ms_growth", " %10.2f |", "<= 11");
  PrintRow("ostrovane-dump --summaries (ms)", cases, "dump_summaries_ms", " %10.1f |");
  PrintRow("  / the text tree", cases, "summaries_over_text", " %10.2f |", "<= 3");
  // The strings built for these calls live until the call ends, which is as long as PrintRow uses
  // their pointers.
  for (const std::string kind : {"text", "json"}) {
    const std::string tree = TreeName(kind);
    PrintRow(("the million in one LIST: " + tree + " (ms)").c_str(), cases, ("list_" + kind + "_ms").c_str(),
             " %10.1f |");
    PrintRow(("  / the flat " + tree).c_str(), cases, ("list_" + kind + "_over_flat").c_str(), " %10.2f |", "<= 1.5");
    PrintRow("  peak RSS beyond the flat one's (MiB)", cases, ("list_" + kind + "_beyond_flat_mb").c_str(), " %10.1f |",
             "<= 8");
  }
  PrintRow("ostrovane-dump peak RSS, 3 chunks (MiB)", cases, "dump_tiny_peak_mb", " %10.1f |");
  PrintRow("  text tree (MiB)", cases, "dump_text_peak_mb", " %10.1f |");
  PrintRow("    beyond the core's tree (MiB)", cases, "dump_text_beyond_mb", " %10.1f |", "<= 8");
  PrintRow("    growth, bytes per node", cases, "dump_text_bytes_per_node", " %10.1f |", "10M <= 1M");
  PrintRow("  JSON tree (MiB)", cases, "dump_json_peak_mb", " %10.1f |");
  PrintRow("    beyond the core's tree (MiB)", cases, "dump_json_beyond_mb", " %10.1f |", "<= 8");
  PrintRow("    growth, bytes per node", cases, "dump_json_bytes_per_node", " %10.1f |", "10M <= 1M");
  PrintRow("syscalls of ostrovane-dump, text", cases, "dump_text_calls", " %10.0f |");
  PrintRow("syscalls of ostrovane-dump, JSON", cases, "dump_json_calls", " %10.0f |");
  PrintRow("--extract of 1 GiB to /dev/null (ms)", cases, "extract_ms", " %10.1f |");
  PrintRow("dd bs=1M, the same bytes (ms)", cases, "dd_ms", " %10.1f |");
  PrintRow("  --extract / dd", cases, "extract_over_dd", " %10.2f |", "<= 1.5");
  PrintRow("  --extract peak RSS (MiB)", cases, "extract_peak_mb", " %10.1f |");
  PrintRow("    beyond extracting 0 bytes (MiB)", cases, "extract_growth_mb", " %10.1f |", "<= 4");
}

void PrintTable(const std::vector<TCase>& cases, int runs, const std::string& load,
                const std::function<void(const std::vector<TCase>&)>& printRows) {
  std::printf(
      "Medians of %d runs, each measurement in a fresh process; files in the page cache.\n"
      "Load average before the runs (1, 5, 15 minutes): %s\n\n",
      runs, load.c_str());
  std::printf("| %-40s |", "");
  for (const TCase& sample : cases) std::printf(" %10s |", sample.Name);
  // The dashes match the cells with their two spaces: 40 + 2 for the label, 10 + 2 for a case, 14
  // + 2 for the target. A changed width in PrintRow has to be followed here.
  std::printf(" %-14s |\n|%s|", "target", std::string(42, '-').c_str());
  for (std::size_t i = 0; i < cases.size(); ++i) std::printf("%s|", std::string(12, '-').c_str());
  std::printf("%s|\n", std::string(16, '-').c_str());
  printRows(cases);
}

// A target is checked only where its figures were measured; each verdict
// compares the figure with the very limit the target states.
void Verdict(const char* what, const TCase& sample, double figure, bool holds, const char* format = "%.2f") {
  std::printf("  %s, %s: ", what, sample.Name);
  // Asked before holds is looked at: a comparison with NaN is false, so an unmeasured figure would
  // otherwise be reported as a missed target.
  if (std::isnan(figure)) {
    std::printf("not measured\n");
    return;
  }
  std::printf(format, figure);
  std::printf(", %s\n", holds ? "holds" : "DOES NOT HOLD");
}

// A verdict on the figure's runs, which must stay at or below limit: the
// median with the spread of the runs, unsteady where the spread crosses it.
void VerdictAtMost(const char* what, const TCase& sample, const std::string& key, double limit, const char* format) {
  const TJudgement judgement = JudgeAtMost(SamplesOf(sample, key), limit);
  std::printf("  %s, %s: %s\n", what, sample.Name, DescribeJudgement(judgement, format).c_str());
}

// A format for Verdict with a second figure written into it.
std::string FormatWith(const char* format, double figure) {
  // Formats a format. "%%.1f (a million: %.1f)" with 37.5 becomes "%.1f (a million: 37.5)", which
  // Verdict then fills with its own figure. Text beyond 63 characters is cut off.
  char text[64];
  std::snprintf(text, sizeof text, format, figure);
  return text;
}

void PrintCoreTargets(const std::vector<TCase>& cases) {
  for (const TCase& sample : cases) {
    // The case of the 1 GiB chunk is not scanned by MeasureScans, so it has no ratio and gets no
    // line.
    if (sample.Samples.count("core_over_floor") == 0) continue;
    VerdictAtMost("core scan within 3x of the floor", sample, "core_over_floor", 3, "%.2fx");
    std::printf("    its tree in huge pages: %.0f MiB\n", Value(sample, "core_huge_mb"));
  }
  // Cases are picked by position here and below: 0 is the dense file and 1 the one of ten million,
  // in the order RunBenchmark lists them.
  VerdictAtMost("core scan: ten million chunks within 11x of a million", cases[1], "core_ms_growth", 11, "%.2fx");
  for (const TCase& sample : cases)
    if (sample.Samples.count("open_over_core") != 0)
      VerdictAtMost("window Open within 2x of the core scan", sample, "open_over_core", 2, "%.2fx");
  VerdictAtMost("marks cost the window Open nothing: within 1.1x of the tree without them", cases[0],
                "marks_over_plain", 1.1, "%.2fx");
  for (const TCase& sample : cases) {
    if (sample.Samples.count("core_bytes_per_node") != 0)
      VerdictAtMost("at most 48 bytes per node in the core's tree", sample, "core_bytes_per_node", 48, "%.1f");
    if (sample.Samples.count("window_bytes_per_node") != 0)
      VerdictAtMost("at most 48 bytes per node in the window before expanding", sample, "window_bytes_per_node", 48,
                    "%.1f");
  }
  const TCase& dense10M = cases[1];
  VerdictAtMost("expanding the root within 1 s", dense10M, "expand_ms", 1000, "%.1f ms");
  VerdictAtMost("End after expanding: the last row shown within 100 ms", dense10M, "scroll_end_ms", 100, "%.1f ms");
  const TCase& dense = cases[0];
  for (const TCase& sample : cases) {
    // Cases without a scan have no count of notes and are left out, not listed as unmeasured. A
    // single note already fails the target.
    const double notes = Value(sample, "notes");
    if (!std::isnan(notes)) Verdict("a sound file gets no notes", sample, notes, notes == 0, "%.0f");
  }
  // --only scan measures neither the damaged file nor the system calls.
  if (dense.Samples.count("damaged_over_dense") == 0) return;
  VerdictAtMost("a file with every chunk noted: scan within 2x of the sound one", dense, "damaged_over_dense", 2,
                "%.2fx");
  const double kept = Value(dense, "damaged_notes_kept");
  Verdict("a file with every chunk noted: at most 4096 notes kept", dense, kept, kept <= 4096, "%.0f");
  // A scan that reads in large blocks makes far fewer calls than there are chunks; for a million
  // nodes the limit is about ten thousand.
  const double calls = Value(dense, "scan_calls");
  Verdict("system calls of a core scan, under one per hundred chunks", dense, calls,
          calls < Value(dense, "nodes") / 100, "%.0f");
}

void PrintDumpTargets(const std::vector<TCase>& cases) {
  const TCase& dense = cases[0];
  const TCase& dense10M = cases[1];
  // Position 4 is the 1 GiB chunk, so this needs the full list of five cases from RunBenchmark.
  const TCase& giant = cases[4];
  VerdictAtMost("--summaries within 3x of the text tree", dense, "summaries_over_text", 3, "%.2fx");
  VerdictAtMost("text tree within 1.5x of the least listing of the same bytes", dense, "dump_over_least", 1.5, "%.2fx");
  for (const TCase* sample : {&dense, &dense10M}) {
    VerdictAtMost("JSON tree within 2x of the text tree", *sample, "json_over_text", 2, "%.2fx");
    // kind is a plain pointer, so one side is made a std::string to compare the text and not the
    // addresses.
    for (const char* kind : {"text", "json"})
      VerdictAtMost(kind == std::string("text") ? "text tree: memory beyond the tree within 8 MiB"
                                                : "JSON tree: memory beyond the tree within 8 MiB",
                    *sample, "dump_" + std::string(kind) + "_beyond_mb", 8, "%.1f MiB");
  }
  for (const std::string kind : {"text", "json"}) {
    const std::string tree = TreeName(kind);
    VerdictAtMost(("a million chunks in one LIST: " + tree + " within 1.5x of the flat one's time").c_str(), dense,
                  "list_" + kind + "_over_flat", 1.5, "%.2fx");
    VerdictAtMost(("a million chunks in one LIST: " + tree + " within 8 MiB of the flat one's memory").c_str(), dense,
                  "list_" + kind + "_beyond_flat_mb", 8, "%.1f MiB");
  }
  VerdictAtMost("--extract within 1.5x of dd bs=1M", giant, "extract_over_dd", 1.5, "%.2fx");
  VerdictAtMost("--extract memory flat: within 4 MiB of extracting nothing", giant, "extract_growth_mb", 4, "%.1f MiB");
  for (const char* key : {"dump_text_ms_growth", "dump_json_ms_growth"})
    VerdictAtMost((std::string(key) + ": ten million chunks within 11x of a million").c_str(), dense10M, key, 11,
                  "%.2fx");
  // Memory for each node must not rise with the size of the file. The two medians are compared
  // directly, with no tolerance, and the smaller file's figure is printed beside the larger one's.
  for (const char* key : {"core_bytes_per_node", "dump_text_bytes_per_node", "dump_json_bytes_per_node"}) {
    const double large = Value(dense10M, key);
    const double small = Value(dense, key);
    // The doubled percent sign survives the first formatting and takes the large file's figure in
    // the second.
    Verdict((std::string(key) + " at ten million at most the million's").c_str(), dense10M, large, large <= small,
            FormatWith("%%.1f (a million: %.1f)", small).c_str());
  }
}

// The dense file's shape with every chunk noted: notes must stay bounded
// and the scan linear.
void MeasureDamaged(TCase& dense, const TOptions& options, const std::string& folder) {
  // A case for this function alone. Its figures are copied into the dense case under damaged_
  // names, so they show up as rows in that column and not as a column of their own.
  TCase damaged{"damaged", WriteDamaged, folder + "/damaged.riff", {}};
  damaged.Write(damaged.File);
  SettleWrites();
  for (int run = 0; run < options.Runs; ++run) MeasureInChild(damaged, "core", damaged.File);
  dense.Samples["damaged_core_ms"] = {Value(damaged, "core_ms")};
  // Needs the core samples MeasureScans took of the dense file. Runs are paired by their number,
  // although the damaged file's were all taken later.
  SetPerRun(dense, "damaged_over_dense", SamplesOf(damaged, "core_ms"), SamplesOf(dense, "core_ms"));
  dense.Samples["damaged_notes"] = {Value(damaged, "notes")};
  dense.Samples["damaged_notes_kept"] = {Value(damaged, "notes_kept")};
}

// Decoding one chunk of each kind, in a fresh process: a table of its own,
// since it does not depend on the big files.
void MeasureAndPrintDecoding(const std::string& folder) {
  // The folder stands where other modes take a file: the child writes the decoding files into it
  // itself. No warm-up file is passed, as this mode opens no window.
  const TRun run = RunProcess({ThisProgram(), "--measure", "decode", folder}, true);
  if (!run.Succeeded) {
    std::fprintf(stderr, "the decode measurement failed\n");
    return;
  }
  const TFigures figures = ParseFigures(run.Output);
  std::printf(
      "\nDecoding a chunk when it is asked for (tooltip): each kind at its heaviest, median of 101 decodes,\n"
      "each reading the file again (us)\n\n| %-40s | %10s |\n|%s|%s|\n",
      "form/chunk", "us", std::string(42, '-').c_str(), std::string(12, '-').c_str());
  double slowest = 0;
  std::string slowestName;
  for (const auto& [key, value] : figures) {
    // What stands before the first colon is dropped. Without a colon find gives npos, and adding 1
    // wraps it to 0, so the whole key is kept.
    const std::string name = key.substr(key.find(':') + 1);
    std::printf("| %-40s | %10.1f |\n", name.c_str(), value);
    // Only a strictly larger value replaces the slowest, so the first of equals is named.
    if (value > slowest) slowest = value, slowestName = name;
  }
  // The figures are in microseconds, so 1000 is the one millisecond of the target.
  std::printf("\n  decoding a chunk well under a millisecond: slowest %.1f us (%s), %s\n", slowest, slowestName.c_str(),
              slowest < 1000 ? "holds" : "DOES NOT HOLD");
}

// The windows of the tree's context menu, in fresh processes: the details
// of every node of the decoding table's files, and every byte of the 1 GiB
// chunk (written by the --extract measurement).
void MeasureAndPrintMenuWindows(TCase& giant, const std::string& tiny, const std::string& folder,
                                const TOptions& options) {
  // Write is empty because nobody calls it here: File is the folder into which the child writes
  // its own files, as for decoding.
  TCase details{"details", nullptr, folder, {}};
  for (int run = 0; run < options.Runs; ++run) {
    MeasureInChild(details, "details", tiny);
    // Opens giant.File, which must already exist; hence the place of this call after MeasureTools
    // in RunBenchmark.
    MeasureInChild(giant, "bytes", tiny);
  }
  const double shown = Value(details, "details_ms");
  const double open = Value(giant, "bytes_open_ms");
  const double end = Value(giant, "bytes_end_ms");
  const double memory = Value(giant, "bytes_memory_mb");
  std::printf(
      "\nThe windows of the tree's context menu (medians of %d runs)\n\n"
      "  Details of the slowest node of the decoding table's files: %.1f ms\n"
      "  Show all bytes of the 1 GiB chunk until drawn: %.1f ms; 100 pages down and then to its end: %.1f ms;\n"
      "  memory beyond the window's before it: %.1f MiB\n\n",
      options.Runs, shown, open, end, memory);
  // Fixed times on the median, with no reference program to divide by, so a slow machine can miss
  // them by itself.
  Verdict("the details window shows within 50 ms", details, shown, shown <= 50, "%.1f ms");
  Verdict("Show all bytes of 1 GiB opens within 100 ms", giant, open, open <= 100, "%.1f ms");
  Verdict("Show all bytes scrolls to its end within 16 MiB of the window's memory", giant, memory, memory <= 16,
          "%.1f MiB");
}

// A sparse file of one chunk of 1 GiB; an AVI whose index is 1 GiB (sparse)
// and its twin without the index.
void WriteSparseGiant(const std::string& name) {
  std::ofstream out(name, std::ios::binary);
  // The length is given because the literal holds zero bytes. The form's size is 0x4000000C: 4 for
  // the type, 8 for the chunk's header and 1 GiB of data. The 20 bytes written end at kGiantPos.
  out.write("RIFF\x0C\x00\x00\x40WAVEdata\x00\x00\x00\x40", 20);
  out.close();
  // Only the length grows, so the chunk's data are one hole that reads as zeros. The stream is
  // closed before this, so that its buffer is already in the file.
  std::filesystem::resize_file(name, kGiantPos + kGiantSize);
}

void WriteIndexedAvi(const std::string& name, bool withIndex) {
  // The literal is split before "abcd" because those letters are hexadecimal digits and would be
  // read as part of the \x00 escape. The 24 bytes are the list's header and type, then a chunk
  // with 4 bytes of data.
  const std::string movi = std::string(
      "LIST\x10\x00\x00\x00movi00dc\x04\x00\x00\x00"
      "abcd",
      24);
  const std::uint32_t index = withIndex ? static_cast<std::uint32_t>(kGiantSize) : 0;
  // With the index 4 + 24 + 8 + 1073741824 = 1073741860, which still fits the 32-bit field;
  // without it 28.
  const std::uint64_t form = 4 + movi.size() + (withIndex ? 8 + std::uint64_t{index} : 0);
  std::string header = "RIFF" + std::string(4, '\0') + "AVI " + movi;
  // Fills in the four bytes left zero after "RIFF", lowest byte first.
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>(form >> (8 * i) & 0xFF);
  if (withIndex) header += std::string("idx1\x00\x00\x00\x40", 8);
  // The stream is a temporary that closes at the end of this statement, so the header is in the
  // file before the next line sets its length.
  std::ofstream(name, std::ios::binary).write(header.data(), static_cast<std::streamsize>(header.size()));
  // With the index, its whole data become a hole; without it this is 36 bytes, just what was
  // written.
  std::filesystem::resize_file(name, 8 + form);
}

// Samples of each quick command in one run; five runs give a hundred of each.
constexpr int kQuickSamples = 20;

// Long work off the window's thread, and the node options that leave the
// checks alone.
void MeasureAndPrintLongWork(const std::string& tiny, const std::string& folder, const TOptions& options) {
  TCase save{"save", nullptr, folder + "/sparse-giant.riff", {}};
  WriteSparseGiant(save.File);
  TCase fields{"fields", nullptr, folder + "/indexed.avi", {}};
  WriteIndexedAvi(fields.File, true);
  const std::string unindexed = folder + "/unindexed.avi";
  WriteIndexedAvi(unindexed, false);
  SettleWrites();
  // Either program may be missing. Its samples are then never taken, the medians come out as NaN
  // and the verdicts say "not measured", while the rest still runs.
  const std::string dump = FindDump(options);
  const std::string dd = FindInPath("dd");
  const std::string ddCopy = folder + "/dd-copy.raw";
  // Without skip_bytes and count_bytes dd would count both numbers in blocks of 1 MiB, and the 20
  // would skip 20 MiB instead of the two headers.
  const std::vector<std::string> ddRange{"if=" + save.File,
                                         "of=" + ddCopy,
                                         "bs=1M",
                                         "iflag=skip_bytes,count_bytes",
                                         "skip=" + std::to_string(kGiantPos),
                                         "count=" + std::to_string(kGiantSize),
                                         "status=none"};
  for (int run = 0; run < options.Runs; ++run) {
    MeasureInChild(save, "save", tiny);
    if (!dd.empty()) {
      std::vector<std::string> plain{dd};
      plain.insert(plain.end(), ddRange.begin(), ddRange.end());
      // Copied before either conv is added, so that each command line ends up with a single conv.
      // Both have fsync, which makes dd wait for the disk before it exits and brings that wait
      // into the time.
      std::vector<std::string> sparse = plain;
      plain.push_back("conv=fsync");
      sparse.push_back("conv=sparse,fsync");
      Sample(save, "dd", plain, folder);
      Sample(save, "dd_sparse", sparse, folder);
      // The next run's first copy then creates its file anew, as this one did.
      std::filesystem::remove(ddCopy);
    }
    if (dump.empty()) continue;
    // A few milliseconds each: many samples, taken in turn, so that the
    // shared machine's noise falls on both alike.
    for (int sample = 0; sample < kQuickSamples; ++sample) {
      Sample(fields, "fields_indexed", {dump, "--fields", "2", fields.File}, folder);
      Sample(fields, "fields_unindexed", {dump, "--fields", "2", unindexed}, folder);
    }
    // Once a run is enough, since this command reads the whole index and is long compared with the
    // two above.
    Sample(fields, "json_indexed", {dump, "--json", fields.File}, folder);
  }
  const double saved = Value(save, "save_ms"), copied = Value(save, "dd_ms"), sparse = Value(save, "dd_sparse_ms");
  const double stall = Value(save, "save_stall_ms");
  const double indexed = Value(fields, "fields_indexed_ms"), unindexedMs = Value(fields, "fields_unindexed_ms");
  std::printf(
      "\nLong work off the window's thread (medians of %d runs)\n\n"
      "  Save data as… of a sparse 1 GiB chunk from the window: %.1f ms; dd bs=1M of the same range, conv=fsync:\n"
      "  %.1f ms, conv=sparse,fsync: %.1f ms; the window's loop stood still at most %.1f ms meanwhile\n"
      "  --fields of a small chunk beside a 1 GiB index: %.1f ms; without the index: %.1f ms;\n"
      "  --json of the file with the index, which the checks read whole: %.1f ms\n\n",
      options.Runs, saved, copied, sparse, stall, indexed, unindexedMs, Value(fields, "json_indexed_ms"));
  // Ratios of the two medians, not run by run; a missing dd leaves NaN, which Verdict reports as
  // not measured.
  Verdict("saving 1 GiB from the window within 1.2x of dd", save, saved / copied, saved / copied <= 1.2, "%.2fx");
  Verdict("  and of dd conv=sparse, which makes the same holes", save, saved / sparse, saved / sparse <= 1.2, "%.2fx");
  Verdict("the window's loop stands still at most 100 ms while it saves", save, stall, stall <= 100, "%.1f ms");
  Verdict("--fields beside a 1 GiB index within 1.1x of the file without it", fields, indexed / unindexedMs,
          indexed / unindexedMs <= 1.1, "%.2fx");
}

// Files past 4 GiB: an OpenDML AVI of five forms and a million chunks, and
// an RF64 WAV. Their floor, core scan and window, against the same targets
// as a file of one form.
void MeasureAndPrintBigFiles(const std::string& tiny, const std::string& folder, const TOptions& options,
                             const TCase& oneForm) {
  // The order matters: the code below takes 0 for the AVI and 1 for the WAV, and the table's rule
  // is drawn for two columns.
  std::vector<TCase> big{{"OpenDML 5G", WriteOpenDml5G, folder + "/opendml-5g.avi", {}},
                         {"RF64 5G", WriteRf645G, folder + "/rf64-5g.wav", {}}};
  for (TCase& sample : big) {
    std::fprintf(stderr, "writing %s\n", sample.File.c_str());
    sample.Write(sample.File);
    // Decimal megabytes of the file's length, holes included, so far more than it takes on the
    // disk.
    sample.Samples["file_mb"] = {static_cast<double>(FileSize(sample.File)) / 1e6};
  }
  SettleWrites();
  // The runs are the outer loop, so a slow spell of the machine spreads over the files and modes
  // and does not fall on all samples of one figure.
  for (int run = 0; run < options.Runs; ++run)
    for (TCase& sample : big)
      for (const char* mode : {"floor", "core", "window"}) MeasureInChild(sample, mode, tiny);
  AddRatio(big, "core_over_floor", "core_ms", "floor_ms");
  // Has to come before the erasing below, which takes this very ratio away again for the WAV; in
  // the other order it would come back.
  AddRatio(big, "open_over_core", "open_ms", "core_ms");
  // Four nodes have no memory per node to speak of.
  for (const char* key : {"core_bytes_per_node", "window_bytes_per_node", "open_over_core"}) big[1].Samples.erase(key);
  std::printf("\nFiles past 4 GiB, their data holes (medians of %d runs)\n\n| %-40s |", options.Runs, "");
  for (const TCase& sample : big) std::printf(" %10s |", sample.Name);
  // One group of twelve dashes for each of the two files; a third would need another.
  std::printf(" %-14s |\n|%s|%s|%s|%s|\n", "target", std::string(42, '-').c_str(), std::string(12, '-').c_str(),
              std::string(12, '-').c_str(), std::string(16, '-').c_str());
  PrintRow("file size (MB)", big, "file_mb", " %10.1f |");
  PrintRow("nodes", big, "nodes", " %10.0f |");
  PrintRow("notes of the scan", big, "notes", " %10.0f |", "0");
  PrintRow("floor: header walk, mapped (ms)", big, "floor_ms", " %10.2f |");
  PrintRow("core scan: OpenRiffFile (ms)", big, "core_ms", " %10.2f |");
  PrintRow("  core / floor", big, "core_over_floor", " %10.2f |", "<= 3");
  PrintRow("window Open until tree shown (ms)", big, "open_ms", " %10.2f |");
  PrintRow("  window Open / core scan", big, "open_over_core", " %10.2f |", "<= 2");
  PrintRow("core tree, bytes per node", big, "core_bytes_per_node", " %10.1f |", "<= 48");
  PrintRow("window growth, bytes per node", big, "window_bytes_per_node", " %10.1f |", "<= 48");
  const TCase& avi = big[0];
  const TCase& wide = big[1];
  // Printed for comparison only. The caller must have derived this ratio already, by AddRatio or
  // AddDerived.
  std::printf("\n  one form's core / floor (%s): %.2f\n", oneForm.Name, Value(oneForm, "core_over_floor"));
  const double scan = Value(avi, "core_over_floor");
  Verdict("several forms: core scan within 3x of the floor, as one form's", avi, scan, scan <= 3, "%.2fx");
  const double open = Value(avi, "open_over_core");
  Verdict("several forms: window Open within 2x of the core scan", avi, open, open <= 2, "%.2fx");
  // The larger of the two, so that one line covers both limits.
  const double perNode = std::max(Value(avi, "core_bytes_per_node"), Value(avi, "window_bytes_per_node"));
  Verdict("several forms: at most 48 bytes per node (core and window)", avi, perNode, perNode <= 48, "%.1f");
  // With four nodes a ratio to the core scan says little, so the WAV is held to a fixed time.
  const double wideOpen = Value(wide, "open_ms");
  Verdict("the window opens a 5 GiB RF64 file within 100 ms", wide, wideOpen, wideOpen <= 100, "%.1f ms");
  for (const TCase& sample : big) {
    const double notes = Value(sample, "notes");
    Verdict("files as their tools write them get no notes", sample, notes, notes == 0, "%.0f");
  }
}

// The floor, the core scan and the window of the first four cases, run
// after run; gives the load average before the runs.
std::string MeasureScans(std::vector<TCase>& cases, const std::string& tiny, const TOptions& options) {
  // The fifth case, the 1 GiB chunk, takes no part in the scans and is not written here.
  for (std::size_t i = 0; i < 4; ++i) {
    TCase& sample = cases[i];
    std::fprintf(stderr, "writing %s\n", sample.File.c_str());
    sample.Write(sample.File);
    sample.Samples["file_mb"] = {static_cast<double>(FileSize(sample.File)) / 1e6};
  }
  SettleWrites();
  // Read after the files are settled and before the first run, so it tells how busy the machine
  // was when the timing began.
  const std::string load = LoadAverage();
  for (int run = 1; run <= options.Runs; ++run) {
    std::fprintf(stderr, "run %d of %d\n", run, options.Runs);
    for (std::size_t i = 0; i < 4; ++i) {
      MeasureInChild(cases[i], "floor", tiny);
      MeasureInChild(cases[i], "core", tiny);
      MeasureInChild(cases[i], "window", tiny);
      // Only the dense file is also opened without marks, so marks_over_plain exists for that case
      // alone.
      if (i == 0) MeasureInChild(cases[i], "window-plain", tiny);
    }
  }
  return load;
}

// Each value of --only prepares just the files its part needs, prints that part and returns;
// without one, all parts run in turn. The files live in a TTempFolder on the stack, so they are
// removed on every return and also when an exception passes through.
int RunBenchmark(const TOptions& options) {
  if (options.Only == "long-work") {
    TTempFolder folder;
    const std::string tiny = folder.Path() + "/tiny.riff";
    WriteTiny(tiny);
    MeasureAndPrintLongWork(tiny, folder.Path(), options);
    return 0;
  }
  TTempFolder folder;
  if (options.Only == "big-files") {
    const std::string tiny = folder.Path() + "/tiny.riff";
    WriteTiny(tiny);
    // One file of a single form, measured only to set its core / floor beside that of the several
    // forms. The window is not needed for that ratio.
    TCase sparse{"sparse", WriteSparse, folder.Path() + "/sparse.riff", {}};
    sparse.Write(sparse.File);
    SettleWrites();
    for (int run = 0; run < options.Runs; ++run)
      for (const char* mode : {"floor", "core"}) MeasureInChild(sparse, mode, tiny);
    std::vector<TCase> one{sparse};
    AddRatio(one, "core_over_floor", "core_ms", "floor_ms");
    // one holds a copy, and the ratio was added to the copy, so sparse itself would have none to
    // show.
    MeasureAndPrintBigFiles(tiny, folder.Path(), options, one[0]);
    return 0;
  }
  if (options.Only == "repair") {
    MeasureAndPrintRepair(FindDump(options), folder.Path(), options);
    return 0;
  }
  if (options.Only == "problems") {
    TCase dense{"dense", WriteDense, folder.Path() + "/dense.riff", {}};
    dense.Write(dense.File);
    const std::string tiny = folder.Path() + "/tiny.riff";
    WriteTiny(tiny);
    // Puts the window's figures for the plain dense file into the case before it is handed on.
    for (int run = 0; run < options.Runs; ++run) MeasureInChild(dense, "window", tiny);
    // MeasureInChild is private to this file, so the other file gets a function that runs a mode
    // in a child process with the warm-up file already filled in.
    MeasureAndPrintProblems(dense, folder.Path(), options,
                            [&tiny](TCase& sample, const char* mode) { MeasureInChild(sample, mode, tiny); });
    return 0;
  }
  // Positions are used throughout: growth divides 1 by 0, the extraction figures are read from 4,
  // and the big files are compared with 3. A new case belongs at the end, and MeasureScans takes
  // only the first four.
  std::vector<TCase> cases{{"dense", WriteDense, folder.Path() + "/dense.riff", {}},
                           {"dense 10M", WriteDense10M, folder.Path() + "/dense10m.riff", {}},
                           {"nested", WriteNested, folder.Path() + "/nested.riff", {}},
                           {"sparse", WriteSparse, folder.Path() + "/sparse.riff", {}},
                           {"1 GiB chunk", WriteGiant, folder.Path() + "/giant.riff", {}}};
  const std::string tiny = folder.Path() + "/tiny.riff";
  WriteTiny(tiny);
  const std::string load = MeasureScans(cases, tiny, options);
  if (options.Only == "scan") {
    AddDerived(cases);
    PrintTable(cases, options.Runs, load, PrintCoreRows);
    std::printf("\nTargets:\n");
    PrintCoreTargets(cases);
    return 0;
  }
  // Written before MeasureTools, which gets its path. The damaged file comes next because its
  // ratio needs the dense samples taken above.
  const std::string inList = folder.Path() + "/in-list.riff";
  WriteDenseInList(inList);
  MeasureDamaged(cases[0], options, folder.Path());
  MeasureTools({cases[0], cases[1], cases[4], tiny, inList, folder.Path()}, options);
  // After the scans, the damaged file and the tools, as the ratios combine figures of all three.
  AddDerived(cases);
  PrintTable(cases, options.Runs, load, [](const std::vector<TCase>& measured) {
    PrintCoreRows(measured);
    PrintDumpRows(measured);
  });
  std::printf("\nTargets:\n");
  PrintCoreTargets(cases);
  PrintDumpTargets(cases);
  MeasureAndPrintDecoding(folder.Path());
  MeasureAndPrintChecks(cases[0], tiny, options,
                        [&tiny](TCase& sample, const char* mode) { MeasureInChild(sample, mode, tiny); });
  // The giant file must exist by now, and its case collects the samples of this window beside
  // those of the extraction.
  MeasureAndPrintMenuWindows(cases[4], tiny, folder.Path(), options);
  MeasureAndPrintProblems(cases[0], folder.Path(), options,
                          [&tiny](TCase& sample, const char* mode) { MeasureInChild(sample, mode, tiny); });
  MeasureAndPrintRepair(FindDump(options), folder.Path(), options);
  MeasureAndPrintLongWork(tiny, folder.Path(), options);
  MeasureAndPrintBigFiles(tiny, folder.Path(), options, cases[3]);
  return 0;
}

int RunMeasurement(int argc, char** argv) {
  // main has made sure that these two arguments are there. The fifth, a small file for warming up,
  // is needed by the modes that check argc.
  const std::string mode = argv[2];
  const std::string file = argv[3];
  // A box left open by a failure would wait for a click forever.
  ::alarm(600);
  // The modes without a window ignore the warm-up path that MeasureInChild passes to all. Where a
  // window is opened, the argument count of 1 hands on the program's name alone. An unknown mode,
  // or a missing warm-up file, ends in 64, which the parent reports as a failed measurement.
  if (mode == "floor")
    PrintFigures(MeasureFloor(file));
  else if (mode == "core")
    PrintFigures(MeasureCore(file));
  else if (mode == "scan")
    PrintFigures(MeasureScanOnly(file));
  else if (mode == "checks")
    PrintFigures(MeasureChecks(file));
  else if (mode == "decode")
    PrintFigures(MeasureDecode(WriteDecodeFiles(file)));
  else if (mode == "window" && argc > 4)
    PrintFigures(MeasureWindow(file, argv[4], 1, argv));
  else if (mode == "window-plain" && argc > 4)
    PrintFigures(MeasureWindow(file, argv[4], 1, argv, false));
  else if (mode == "details")
    PrintFigures(MeasureDetails(WriteDecodeFiles(file), 1, argv));
  else if (mode == "bytes" && argc > 4)
    PrintFigures(MeasureBytes(file, argv[4], 1, argv));
  else if (mode == "save" && argc > 4)
    PrintFigures(MeasureSave(file, argv[4], 1, argv));
  else if (mode == "problems" && argc > 4)
    PrintFigures(MeasureProblemsWindow(file, argv[4], 1, argv));
  else if (mode == "next-problem" && argc > 4)
    PrintFigures(MeasureNextProblem(file, argv[4], 1, argv));
  else if (mode == "go-to" && argc > 4)
    PrintFigures(MeasureGoToOffset(file, argv[4], 1, argv));
  else if (mode == "find")
    PrintFigures(MeasureFind(file));
  else
    return 64;
  return 0;
}

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  // Options come in pairs of name and value. A name that matches none of the three is passed over
  // together with its value, without a message.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0)
      options.Runs = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--dump") == 0)
      options.Dump = argv[i + 1];
    else if (std::strcmp(argv[i], "--only") == 0)
      options.Only = argv[i + 1];
  }
  return options;
}

}  // namespace

}  // namespace ostrovane::bench

int main(int argc, char** argv) {
  // Catching here also makes sure that the stack is unwound, so the temporary folder is removed
  // when a file cannot be written.
  try {
    // Asked first, because a child's command line need not pass the check below: with four
    // arguments in argv, as for decoding, it would get the usage text.
    if (argc >= 4 && std::strcmp(argv[1], "--measure") == 0) return ostrovane::bench::RunMeasurement(argc, argv);
    // Names and values in pairs make argc odd together with the program's name: "--runs 3" gives 3
    // and passes, "--runs" alone gives 2 and does not.
    if (argc > 1 && (argc % 2 == 0 || argv[1][0] != '-')) {
      std::fprintf(
          stderr,
          "usage: %s [--runs N] [--dump PATH-TO-ostrovane-dump] [--only scan|repair|long-work|big-files|problems]\n",
          argv[0]);
      return 64;
    }
    return ostrovane::bench::RunBenchmark(ostrovane::bench::ParseOptions(argc, argv));
  } catch (const std::exception& error) {
    // In a child this message and the exit code 1 are all that is left of the failure; the parent
    // then adds its own line naming the mode and the case.
    std::fprintf(stderr, "ostrovane-bench: %s\n", error.what());
    return 1;
  }
}
