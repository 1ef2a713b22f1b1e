// Speed and memory of opening files of a million chunks, side by side with
// the bare walk over the mapped file, the window, the command-line dump and
// showriff. Run with no arguments; it prints one table and what it means.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_files.h"
#include "measure.h"
#include "measure_decode.h"
#include "process.h"

namespace ostrovane::bench {

namespace {

struct TCase {
  const char* Name;
  std::function<void(const std::string&)> Write;
  std::string File;
  std::map<std::string, std::vector<double>> Samples;
};

struct TOptions {
  int Runs = 5;
  std::string Dump;
};

double Median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

TFigures ParseFigures(const std::string& output) {
  TFigures figures;
  std::istringstream lines(output);
  std::string name;
  double value = 0;
  while (lines >> name >> value) figures[name] = value;
  return figures;
}

// One measurement in a fresh process of its own.
void MeasureInChild(TCase& sample, const char* mode, const std::string& warmUpFile) {
  const TRun run = RunProcess({ThisProgram(), "--measure", mode, sample.File, warmUpFile}, true);
  if (!run.Succeeded) {
    std::fprintf(stderr, "the %s measurement of %s failed\n", mode, sample.Name);
    return;
  }
  for (const auto& [name, value] : ParseFigures(run.Output)) sample.Samples[name].push_back(value);
}

// System calls as strace -c -f counts them: all of them, and the reads alone.
struct TCalls {
  double All = NAN;
  double Reads = NAN;
};

TCalls CountSystemCalls(const std::string& strace, const std::string& folder, std::vector<std::string> command) {
  if (strace.empty()) return {};
  const std::string summary = folder + "/strace.txt";
  std::vector<std::string> traced{strace, "-f", "-c", "-o", summary};
  traced.insert(traced.end(), command.begin(), command.end());
  if (!RunProcess(traced, false).Succeeded) return {};
  std::ifstream in(summary);
  TCalls calls{0, 0};
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    // "% time  seconds  usecs/call  calls  [errors]  syscall"
    if (words.size() < 5 || words.back() == "total" || !std::isdigit(static_cast<unsigned char>(words[0][0]))) continue;
    const double count = std::stod(words[3]);
    calls.All += count;
    if (words.back().rfind("read", 0) == 0 || words.back().rfind("pread", 0) == 0) calls.Reads += count;
  }
  return calls;
}

double MedianRunMilliseconds(const std::vector<std::string>& command, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const TRun run = RunProcess(command, false);
    if (!run.Succeeded) return NAN;
    times.push_back(run.Milliseconds);
  }
  return Median(times);
}

std::string FindDump(const TOptions& options) {
  if (!options.Dump.empty()) return options.Dump;
  const std::string besideUs = ThisProgram().substr(0, ThisProgram().rfind('/')) + "/../src/cli/ostrovane-dump";
  return IsExecutable(besideUs) ? besideUs : FindInPath("ostrovane-dump");
}

void PrintRow(const char* label, const std::vector<TCase>& cases, const char* key, const char* format,
              const char* target = "") {
  std::printf("| %-40s |", label);
  for (const TCase& sample : cases) {
    const auto found = sample.Samples.find(key);
    const double value = found == sample.Samples.end() ? NAN : Median(found->second);
    if (std::isnan(value))
      std::printf(" %10s |", "-");
    else
      std::printf(format, value);
  }
  std::printf(" %-14s |\n", target);
}

void AddRatio(std::vector<TCase>& cases, const char* key, const char* over, const char* under) {
  for (TCase& sample : cases) {
    auto top = sample.Samples.find(over);
    auto bottom = sample.Samples.find(under);
    if (top != sample.Samples.end() && bottom != sample.Samples.end())
      sample.Samples[key] = {Median(top->second) / Median(bottom->second)};
  }
}

std::string Verdict(bool holds) { return holds ? "holds" : "DOES NOT HOLD"; }

void PrintTable(std::vector<TCase>& cases, int runs) {
  AddRatio(cases, "core_over_floor", "core_ms", "floor_ms");
  AddRatio(cases, "open_over_core", "open_ms", "core_ms");
  AddRatio(cases, "core_over_floor_cpu", "core_cpu_ms", "floor_cpu_ms");
  AddRatio(cases, "open_over_core_cpu", "open_cpu_ms", "core_cpu_ms");
  std::printf("Medians of %d runs, each measurement in a fresh process; files in the page cache.\n\n", runs);
  std::printf("| %-40s |", "");
  for (const TCase& sample : cases) std::printf(" %10s |", sample.Name);
  std::printf(" %-14s |\n|%s|", "target", std::string(42, '-').c_str());
  for (std::size_t i = 0; i < cases.size(); ++i) std::printf("%s|", std::string(12, '-').c_str());
  std::printf("%s|\n", std::string(16, '-').c_str());
  PrintRow("file size (MB)", cases, "file_mb", " %10.1f |");
  PrintRow("nodes", cases, "nodes", " %10.0f |");
  PrintRow("floor: header walk, mapped (ms)", cases, "floor_ms", " %10.2f |");
  PrintRow("  walk alone, pages mapped before (ms)", cases, "walk_alone_ms", " %10.2f |");
  PrintRow("core scan: OpenRiffFile (ms)", cases, "core_ms", " %10.2f |");
  PrintRow("  core / floor", cases, "core_over_floor", " %10.2f |", "<= 3");
  PrintRow("child index, rebuilt (ms)", cases, "index_ms", " %10.2f |");
  PrintRow("window Open until tree shown (ms)", cases, "open_ms", " %10.2f |");
  PrintRow("  window Open / core scan", cases, "open_over_core", " %10.2f |", "<= 2");
  PrintRow("processor time: floor (ms)", cases, "floor_cpu_ms", " %10.2f |");
  PrintRow("processor time: core scan (ms)", cases, "core_cpu_ms", " %10.2f |");
  PrintRow("  core / floor", cases, "core_over_floor_cpu", " %10.2f |", "<= 3");
  PrintRow("processor time: window Open (ms)", cases, "open_cpu_ms", " %10.2f |");
  PrintRow("  window Open / core scan", cases, "open_over_core_cpu", " %10.2f |", "<= 2");
  PrintRow("core tree, bytes per node", cases, "core_bytes_per_node", " %10.1f |", "<= 48");
  PrintRow("window growth, bytes per node", cases, "window_bytes_per_node", " %10.1f |", "<= 48");
  PrintRow("window peak RSS (MB)", cases, "window_peak_mb", " %10.1f |");
  PrintRow("expand the root in the window (ms)", cases, "expand_ms", " %10.1f |");
  PrintRow("  window peak RSS after it (MB)", cases, "expanded_peak_mb", " %10.1f |");
  PrintRow("chunk view, core: captions+dump (us)", cases, "view_core_us", " %10.1f |");
  PrintRow("chunk view, window: select+dump (us)", cases, "view_window_us", " %10.1f |");
  PrintRow("syscalls of a core scan (strace -c -f)", cases, "scan_calls", " %10.0f |", "<< chunks");
  PrintRow("  of which reads", cases, "scan_reads", " %10.0f |");
  PrintRow("ostrovane-dump --json (ms)", cases, "dump_json_ms", " %10.1f |");
  PrintRow("ostrovane-dump, text tree (ms)", cases, "dump_text_ms", " %10.1f |");
  PrintRow("showriff, same file (ms)", cases, "showriff_ms", " %10.1f |");
  PrintRow("  ostrovane-dump / showriff", cases, "dump_over_showriff", " %10.3f |", "<= 1.05");
  PrintRow("syscalls of ostrovane-dump, text", cases, "dump_text_calls", " %10.0f |");
}

double Value(const TCase& sample, const char* key) {
  const auto found = sample.Samples.find(key);
  return found == sample.Samples.end() ? NAN : Median(found->second);
}

void PrintTargets(const std::vector<TCase>& cases) {
  std::printf("\nTargets:\n");
  for (const TCase& sample : cases) {
    const double ratio = Value(sample, "core_over_floor");
    std::printf("  core scan within 3x of the floor, %s: %.2fx (processor time %.2fx), %s\n", sample.Name, ratio,
                Value(sample, "core_over_floor_cpu"), Verdict(ratio <= 3).c_str());
  }
  for (const TCase& sample : cases) {
    const double ratio = Value(sample, "open_over_core");
    std::printf("  window Open within 2x of the core scan, %s: %.2fx (processor time %.2fx), %s\n", sample.Name, ratio,
                Value(sample, "open_over_core_cpu"), Verdict(ratio <= 2).c_str());
  }
  for (const TCase& sample : cases) {
    const double core = Value(sample, "core_bytes_per_node");
    const double window = Value(sample, "window_bytes_per_node");
    std::printf("  at most 48 bytes per node, %s: core %.1f, window %.1f, %s\n", sample.Name, core, window,
                Verdict(core <= 48 && window <= 48).c_str());
  }
  const TCase& dense = cases.front();
  const double calls = Value(dense, "scan_calls");
  if (std::isnan(calls))
    std::printf("  system calls of a dense scan: not counted (strace is not installed)\n");
  else
    std::printf("  system calls of a dense scan: %.0f in all (%.0f reads) for %.0f chunks, %.4f per chunk, %s\n", calls,
                Value(dense, "scan_reads"), Value(dense, "nodes"), calls / Value(dense, "nodes"),
                Verdict(calls < Value(dense, "nodes") / 100).c_str());
  const double toShowriff = Value(dense, "dump_over_showriff");
  if (std::isnan(toShowriff))
    std::printf("  ostrovane-dump within 5%% of showriff: not measured (%s)\n",
                std::isnan(Value(dense, "dump_text_ms")) ? "no ostrovane-dump" : "no showriff");
  else
    std::printf("  ostrovane-dump text tree within 5%% of showriff, dense: %.3fx, %s\n", toShowriff,
                Verdict(toShowriff <= 1.05).c_str());
}

void MeasureTools(TCase& dense, const TOptions& options, const std::string& folder) {
  const std::string strace = FindInPath("strace");
  const TCalls scan = CountSystemCalls(strace, folder, {ThisProgram(), "--measure", "scan", dense.File});
  dense.Samples["scan_calls"] = {scan.All};
  dense.Samples["scan_reads"] = {scan.Reads};
  const std::string dump = FindDump(options);
  const std::string showriff = FindInPath("showriff");
  if (IsExecutable(dump)) {
    std::fprintf(stderr, "timing %s\n", dump.c_str());
    dense.Samples["dump_json_ms"] = {MedianRunMilliseconds({dump, "--json", dense.File}, options.Runs)};
  }
  if (!IsExecutable(dump) || showriff.empty()) return;
  std::fprintf(stderr, "timing %s against %s\n", dump.c_str(), showriff.c_str());
  for (int i = 0; i < options.Runs; ++i) {
    dense.Samples["dump_text_ms"].push_back(MedianRunMilliseconds({dump, dense.File}, 1));
    dense.Samples["showriff_ms"].push_back(MedianRunMilliseconds({showriff, dense.File}, 1));
  }
  dense.Samples["dump_over_showriff"] = {Median(dense.Samples["dump_text_ms"]) / Median(dense.Samples["showriff_ms"])};
  // showriff is left out: it seeks with a system call per chunk, and strace
  // makes its million calls take minutes.
  dense.Samples["dump_text_calls"] = {CountSystemCalls(strace, folder, {dump, dense.File}).All};
}

// Decoding one chunk of each kind, in a fresh process: a table of its own,
// since it does not depend on the big files.
void MeasureAndPrintDecoding(const std::string& folder) {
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
    const std::string name = key.substr(key.find(':') + 1);
    std::printf("| %-40s | %10.1f |\n", name.c_str(), value);
    if (value > slowest) slowest = value, slowestName = name;
  }
  std::printf("\n  decoding a chunk well under a millisecond: slowest %.1f us (%s), %s\n", slowest, slowestName.c_str(),
              Verdict(slowest < 1000).c_str());
}

int RunBenchmark(const TOptions& options) {
  TTempFolder folder;
  std::vector<TCase> cases{{"dense", WriteDense, folder.Path() + "/dense.riff", {}},
                           {"nested", WriteNested, folder.Path() + "/nested.riff", {}},
                           {"sparse", WriteSparse, folder.Path() + "/sparse.riff", {}}};
  const std::string tiny = folder.Path() + "/tiny.riff";
  WriteTiny(tiny);
  for (TCase& sample : cases) {
    std::fprintf(stderr, "writing %s\n", sample.File.c_str());
    sample.Write(sample.File);
    sample.Samples["file_mb"] = {static_cast<double>(FileSize(sample.File)) / 1e6};
  }
  for (int run = 1; run <= options.Runs; ++run) {
    std::fprintf(stderr, "run %d of %d\n", run, options.Runs);
    for (TCase& sample : cases)
      for (const char* mode : {"floor", "core", "window"}) MeasureInChild(sample, mode, tiny);
  }
  MeasureTools(cases.front(), options, folder.Path());
  PrintTable(cases, options.Runs);
  PrintTargets(cases);
  MeasureAndPrintDecoding(folder.Path());
  return 0;
}

int RunMeasurement(int argc, char** argv) {
  const std::string mode = argv[2];
  const std::string file = argv[3];
  // A box left open by a failure would wait for a click forever.
  ::alarm(600);
  if (mode == "floor")
    PrintFigures(MeasureFloor(file));
  else if (mode == "core")
    PrintFigures(MeasureCore(file));
  else if (mode == "scan")
    PrintFigures(MeasureScanOnly(file));
  else if (mode == "decode")
    PrintFigures(MeasureDecode(WriteDecodeFiles(file)));
  else if (mode == "window" && argc > 4)
    PrintFigures(MeasureWindow(file, argv[4], 1, argv));
  else
    return 64;
  return 0;
}

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0)
      options.Runs = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--dump") == 0)
      options.Dump = argv[i + 1];
  }
  return options;
}

}  // namespace

}  // namespace ostrovane::bench

int main(int argc, char** argv) {
  try {
    if (argc >= 4 && std::strcmp(argv[1], "--measure") == 0) return ostrovane::bench::RunMeasurement(argc, argv);
    if (argc > 1 && (argc % 2 == 0 || argv[1][0] != '-')) {
      std::fprintf(stderr, "usage: %s [--runs N] [--dump PATH-TO-ostrovane-dump]\n", argv[0]);
      return 64;
    }
    return ostrovane::bench::RunBenchmark(ostrovane::bench::ParseOptions(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ostrovane-bench: %s\n", error.what());
    return 1;
  }
}
