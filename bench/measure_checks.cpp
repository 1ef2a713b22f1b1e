#include "measure_checks.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "bench_files.h"
#include "check/check_file.h"
#include "chunks/open_file.h"
#include "process.h"
#include "tools.h"

namespace ostrovane::bench {

namespace {

constexpr double kMiB = 1 << 20;
constexpr double kMostAdded = 1.2;
constexpr double kMostMemoryMb = 8;

// Ten minutes at 1000 frames a second of 16x16 pixels, and their sound:
// 600,000 chunks of a real writer's movi list (frames of 512 bytes, as
// small as a low-resolution video's) and an index of as many entries
// (9.8 MB). Copied from raw input, ffmpeg writes it in a few seconds.
bool WriteFfmpegAvi(const std::string& name) {
  const std::string ffmpeg = FindInPath("ffmpeg");
  if (ffmpeg.empty()) return false;
  return RunProcess({ffmpeg,      "-nostdin",
                     "-loglevel", "error",
                     "-y",        "-f",
                     "rawvideo",  "-video_size",
                     "16x16",     "-pixel_format",
                     "yuyv422",   "-framerate",
                     "1000",      "-i",
                     "/dev/zero", "-f",
                     "u8",        "-sample_rate",
                     "8000",      "-ch_layout",
                     "mono",      "-i",
                     "/dev/zero", "-t",
                     "600",       "-c",
                     "copy",      name},
                    false)
      .Succeeded;
}

// The form type, written in place: as "AVI " the file is checked, as
// "AVI_" it is the same walk with no checks, so that the two measure what
// the checks add and nothing else.
void SetFormType(const std::string& name, const char type[4]) {
  std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(8);
  file.write(type, 4);
  if (!file) throw std::runtime_error("cannot write the form type of " + name);
}

// The peak resident set starts again from the resident set: what the
// checks add is then their own, whatever the walk took before them.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Set(TCase& sample, const char* key, double value) {
  if (!std::isnan(value)) sample.Samples[key] = {value};
}

// The time with the checks over the time without them: measured on the
// unchecked twin where there is one, else the same time less the checks'.
void AddShare(TCase& sample, const char* key, const std::string& with) {
  const double total = Value(sample, with + "_ms");
  double without = Value(sample, with + "_plain_ms");
  if (std::isnan(without)) without = total - Value(sample, "checks_ms");
  Set(sample, key, total / without);
}

void Row(const char* label, const TCase& dense, const TCase& avi, const char* key, const char* format,
         const char* target = "") {
  std::printf("| %-44s |", label);
  for (const TCase* sample : {&dense, &avi}) {
    const double value = Value(*sample, key);
    if (std::isnan(value))
      std::printf(" %12s |", "-");
    else
      std::printf(format, value);
  }
  std::printf(" %-8s |\n", target);
}

void Verdict(const char* what, const TCase& sample, const char* key, double limit, const char* unit) {
  const double figure = Value(sample, key);
  std::printf("  %s, %s: ", what, sample.Name);
  if (std::isnan(figure))
    std::printf("not measured\n");
  else
    std::printf("%.2f%s, %s\n", figure, unit, figure <= limit ? "holds" : "DOES NOT HOLD");
}

void PrintChecks(const TCase& dense, const TCase& avi) {
  std::printf(
      "\nThe chunks checked against each other: the checks alone after the walk, and the commands that run\n"
      "them. Without the checks: the AVI as \"AVI_\", the same walk with none (measured in turn with it);\n"
      "the dense file's form has no checks, so its time less the checks' own.\n\n"
      "| %-44s | %12s | %12s | %-8s |\n|%s|%s|%s|%s|\n",
      "", dense.Name, avi.Name, "target", std::string(46, '-').c_str(), std::string(14, '-').c_str(),
      std::string(14, '-').c_str(), std::string(10, '-').c_str());
  Row("chunks", dense, avi, "nodes", " %12.0f |");
  Row("the checks alone (ms)", dense, avi, "checks_ms", " %12.2f |");
  Row("  their peak memory (MiB)", dense, avi, "checks_peak_mb", " %12.2f |", "<= 8");
  Row("  notes they add", dense, avi, "check_notes", " %12.0f |", "0");
  Row("window Open until tree shown (ms)", dense, avi, "open_ms", " %12.2f |");
  Row("  without the checks (ms)", dense, avi, "open_plain_ms", " %12.2f |");
  Row("  with the checks / without", dense, avi, "open_share", " %12.3f |", "<= 1.2");
  Row("ostrovane-dump --check (ms)", dense, avi, "check_ms", " %12.2f |");
  Row("  without the checks (ms)", dense, avi, "check_plain_ms", " %12.2f |");
  Row("  with the checks / without", dense, avi, "check_share", " %12.3f |", "<= 1.2");
  Row("ostrovane-dump --json, peak (MiB)", dense, avi, "json_peak_mb", " %12.2f |");
  Row("  beyond the same listing unchecked (MiB)", dense, avi, "json_beyond_mb", " %12.2f |", "<= 8");
  std::printf("\n");
  for (const TCase* sample : {&dense, &avi}) {
    Verdict("window Open within 1.2x of its time without the checks", *sample, "open_share", kMostAdded, "x");
    Verdict("--check within 1.2x of its time without the checks", *sample, "check_share", kMostAdded, "x");
    Verdict("the checks' memory within 8 MiB", *sample, "checks_peak_mb", kMostMemoryMb, " MiB");
  }
  Verdict("the JSON listing's checks: memory within 8 MiB", avi, "json_beyond_mb", kMostMemoryMb, " MiB");
}

}  // namespace

TFigures MeasureChecks(const std::string& file) {
  TOpenIntoTree target;
  OpenRiffFile(file, target);
  TWalkedFile walked(target.Origin);
  const std::size_t walkNotes = target.Tree.Notes().Count();
  ResetPeakMemory();
  const TMemory before = ReadMemory();
  TFigures figures;
  const TStopwatch checks;
  CheckTree(target.Tree, walked);
  checks.Record(figures, "checks");
  figures["checks_peak_mb"] = static_cast<double>(ReadMemory().Peak - before.Resident) / kMiB;
  figures["check_notes"] = static_cast<double>(target.Tree.Notes().Count() - walkNotes);
  figures["nodes"] = static_cast<double>(target.Tree.Count());
  return figures;
}

namespace {

// One run on the AVI, checked or as its unchecked twin.
void MeasureAvi(TCase& avi, bool checked, const std::string& dump, const TMeasureInChild& measure) {
  SetFormType(avi.File, checked ? "AVI " : "AVI_");
  SettleWrites();
  const std::string plain = checked ? "" : "_plain";
  if (checked) measure(avi, "checks");
  TCase twin{avi.Name, nullptr, avi.File, {}};
  measure(twin, "window");
  avi.Samples["open" + plain + "_ms"].push_back(Value(twin, "open_ms"));
  if (dump.empty()) return;
  const std::string folder = avi.File.substr(0, avi.File.rfind('/'));
  Sample(avi, "check" + plain, {dump, "--check", avi.File}, folder);
  Sample(avi, "json" + plain, {dump, "--json", avi.File}, folder);
}

}  // namespace

void MeasureAndPrintChecks(TCase& dense, const std::string& tiny, const TOptions& options,
                           const TMeasureInChild& measure) {
  const std::string folder = tiny.substr(0, tiny.rfind('/'));
  TCase avi{"ffmpeg AVI", nullptr, folder + "/ffmpeg.avi", {}};
  std::fprintf(stderr, "writing %s with ffmpeg\n", avi.File.c_str());
  const bool made = WriteFfmpegAvi(avi.File);
  if (!made) std::fprintf(stderr, "ffmpeg could not write the AVI: its column is left empty\n");
  const std::string dump = IsExecutable(FindDump(options)) ? FindDump(options) : std::string();
  for (int run = 0; run < options.Runs; ++run) {
    measure(dense, "checks");
    if (!dump.empty()) Sample(dense, "check", {dump, "--check", dense.File}, folder);
    // In turn, first one then the other, so that neither always follows
    // the same thing; the form type is on the disk before either is timed.
    if (made)
      for (const bool checked : {run % 2 == 0, run % 2 != 0}) MeasureAvi(avi, checked, dump, measure);
  }
  if (made) SetFormType(avi.File, "AVI ");
  for (TCase* sample : {&dense, &avi}) {
    AddShare(*sample, "open_share", "open");
    AddShare(*sample, "check_share", "check");
  }
  Set(avi, "json_beyond_mb", Value(avi, "json_peak_mb") - Value(avi, "json_plain_peak_mb"));
  PrintChecks(dense, avi);
}

}  // namespace ostrovane::bench
