#include "tools.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "bench_files.h"
#include "process.h"

namespace ostrovane::bench {

namespace {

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

// The least listing, where it writes what ostrovane-dump writes for the file.
std::string LeastListing(const std::string& dump, const std::string& file) {
  const std::string least = ThisProgram() + "-least-listing";
  const TRun ours = RunProcess({dump, file}, true);
  const TRun its = RunProcess({least, file}, true);
  if (ours.Succeeded && its.Succeeded && ours.Output == its.Output) return least;
  std::fprintf(stderr, "the least listing does not write what ostrovane-dump writes: left out\n");
  return {};
}

// The text and the JSON tree in turn, run after run, so that both meet the
// same moments of a shared machine; on the million, showriff, the least
// listing, the tree with every node's summary and both trees of the same
// chunks in one LIST among them.
void MeasureTrees(TCase& sample, const std::string& dump, const std::string& showriff, const std::string& inList,
                  const TToolCases& cases, const TOptions& options) {
  std::fprintf(stderr, "timing %s on %s\n", dump.c_str(), sample.Name);
  const std::string least = inList.empty() ? std::string() : LeastListing(dump, sample.File);
  for (int i = 0; i < options.Runs; ++i) {
    Sample(sample, "dump_text", {dump, sample.File}, cases.Folder);
    Sample(sample, "dump_json", {dump, "--json", sample.File}, cases.Folder);
    Sample(sample, "dump_tiny", {dump, cases.Tiny}, cases.Folder);
    if (!showriff.empty()) Sample(sample, "showriff", {showriff, sample.File}, cases.Folder);
    if (!least.empty()) Sample(sample, "least_listing", {least, sample.File}, cases.Folder);
    if (inList.empty()) continue;
    Sample(sample, "dump_summaries", {dump, "--summaries", sample.File}, cases.Folder);
    Sample(sample, "list_text", {dump, inList}, cases.Folder);
    Sample(sample, "list_json", {dump, "--json", inList}, cases.Folder);
  }
}

void MeasureExtract(TCase& giant, const std::string& dump, const std::string& folder, const TOptions& options) {
  // Written only now, so that a gigabyte in the page cache weighs on no other figure.
  std::fprintf(stderr, "writing %s\n", giant.File.c_str());
  giant.Write(giant.File);
  SettleWrites();
  giant.Samples["file_mb"] = {static_cast<double>(FileSize(giant.File)) / 1e6};
  const std::string dd = FindInPath("dd");
  std::fprintf(stderr, "timing --extract of 1 GiB against %s\n", dd.empty() ? "(no dd)" : dd.c_str());
  for (int i = 0; i < options.Runs; ++i) {
    Sample(giant, "extract", {dump, "--extract", "1", giant.File}, folder);
    Sample(giant, "dump_tiny", {dump, "--extract", "1", "--length", "0", giant.File}, folder);
    if (!dd.empty())
      Sample(giant, "dd",
             {dd, "if=" + giant.File, "of=/dev/null", "bs=1M", "iflag=skip_bytes,count_bytes",
              "skip=" + std::to_string(kGiantPos), "count=" + std::to_string(kGiantSize), "status=none"},
             folder);
  }
}

}  // namespace

// Every program timed here runs under ostrovane-bench-peak, which reports
// the peak; so each carries the same small cost of it.
void Sample(TCase& sample, const std::string& key, const std::vector<std::string>& command, const std::string& folder) {
  const std::string peakFile = folder + "/peak.txt";
  std::vector<std::string> measured{ThisProgram() + "-peak", peakFile};
  measured.insert(measured.end(), command.begin(), command.end());
  const TRun run = RunProcess(measured, false);
  std::ifstream peak(peakFile);
  double kibibytes = NAN;
  if (!run.Succeeded || !(peak >> kibibytes)) {
    std::fprintf(stderr, "%s failed on %s\n", command.front().c_str(), sample.Name);
    return;
  }
  sample.Samples[key + "_ms"].push_back(run.Milliseconds);
  sample.Samples[key + "_peak_mb"].push_back(kibibytes / 1024);
}

std::string FindDump(const TOptions& options) {
  if (!options.Dump.empty()) return options.Dump;
  const std::string besideUs = ThisProgram().substr(0, ThisProgram().rfind('/')) + "/../src/cli/ostrovane-dump";
  return IsExecutable(besideUs) ? besideUs : FindInPath("ostrovane-dump");
}

void MeasureTools(const TToolCases& cases, const TOptions& options) {
  const std::string strace = FindInPath("strace");
  const TCalls scan = CountSystemCalls(strace, cases.Folder, {ThisProgram(), "--measure", "scan", cases.Dense.File});
  cases.Dense.Samples["scan_calls"] = {scan.All};
  cases.Dense.Samples["scan_reads"] = {scan.Reads};
  const std::string dump = FindDump(options);
  if (!IsExecutable(dump)) return;
  MeasureTrees(cases.Dense, dump, FindInPath("showriff"), cases.InList, cases, options);
  MeasureTrees(cases.Dense10M, dump, "", "", cases, options);
  MeasureExtract(cases.Giant, dump, cases.Folder, options);
  // showriff is left out: it seeks with a system call per chunk, and strace
  // makes its million calls take minutes.
  cases.Dense.Samples["dump_text_calls"] = {CountSystemCalls(strace, cases.Folder, {dump, cases.Dense.File}).All};
  cases.Dense.Samples["dump_json_calls"] = {
      CountSystemCalls(strace, cases.Folder, {dump, "--json", cases.Dense.File}).All};
}

}  // namespace ostrovane::bench
