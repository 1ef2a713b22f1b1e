/*
 * Measures what opening a RIFF file into a tree costs, against a bare walk over the same mapped
 * file as the floor. Each measurement fills a map of named doubles, which PrintFigures writes out.
 * A stopwatch starts when constructed, so where it is declared decides what is timed. Memory
 * figures come from the kernel's text files under /proc, so they need Linux.
 */
#include "measure.h"

#include <time.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "chunks/open_file.h"
#include "floor_walk.h"
#include "inspect/chunk_view.h"

namespace ostrovane::bench {

namespace {

constexpr int kViewSamples = 200;

// The Open command with nothing shown: the tree is all it leaves.
void OpenTreeOnly(const std::string& file, TOpenIntoTree& target) {
  OpenRiffFile(file, target);
  // A refusal becomes an exception, so no figures are reported for a file that did not open.
  if (target.Refusal != TOpenIntoTree::TRefusal::None) throw std::runtime_error("cannot open as RIFF: " + file);
}

// A missing key, or a file that could not be read, yields 0. Otherwise stoll skips the padding
// after the key and stops at the unit: "VmRSS:   2048 kB" gives 2048.
std::int64_t StatusKilobytes(const std::string& status, const char* key) {
  const auto at = status.find(key);
  return at == std::string::npos ? 0 : std::stoll(status.substr(at + std::char_traits<char>::length(key)));
}

// Captions and dumps of nodes spread over the whole file.
double ChunkViewMicroseconds(const TChunkTree& tree, const std::string& file) {
  // The division rounds down, so kViewSamples is a target and not a cap: 1000 nodes give step 5
  // and 200 samples, but 399 nodes give step 1 and 398 samples. The minimum of 1 keeps the loop
  // advancing on small trees.
  const std::size_t step = std::max<std::size_t>(1, tree.Count() / kViewSamples);
  int samples = 0;
  const auto start = TClock::now();
  for (std::size_t node = 1; node < tree.Count(); node += step, ++samples) {
    const TInfo info = tree.Info(static_cast<NodeId>(node));
    const TChunkView view = DescribeChunk(info);
    if (view.DumpLength > 0) ReadDump(file, info, view.DumpLength);
  }
  // With node 0 alone nothing is sampled, and the divisor of 1 avoids dividing by zero.
  return MillisecondsSince(start) * 1000.0 / std::max(samples, 1);
}

}  // namespace

double MillisecondsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

namespace {

double ThreadCpuMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

TStopwatch::TStopwatch() : WallStart(TClock::now()), CpuStart(ThreadCpuMilliseconds()) {}

void TStopwatch::Record(TFigures& figures, const std::string& name) const {
  figures[name + "_cpu_ms"] = ThreadCpuMilliseconds() - CpuStart;
  figures[name + "_ms"] = MillisecondsSince(WallStart);
}

double HugePagesMiB() {
  std::ifstream in("/proc/self/smaps_rollup");
  const std::string rollup((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return static_cast<double>(StatusKilobytes(rollup, "AnonHugePages:")) / 1024;
}

TMemory ReadMemory() {
  std::ifstream in("/proc/self/status");
  const std::string status((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {StatusKilobytes(status, "VmRSS:") * 1024, StatusKilobytes(status, "VmHWM:") * 1024};
}

TFigures MeasureFloor(const std::string& file) {
  TFigures figures;
  const TStopwatch stopwatch;
  const std::size_t headers = WalkMappedFile(file);
  stopwatch.Record(figures, "floor");
  figures["floor_nodes"] = static_cast<double>(headers + 1);
  figures["walk_alone_ms"] = WalkAloneMilliseconds(file);
  return figures;
}

TFigures MeasureCore(const std::string& file) {
  TFigures figures;
  TOpenIntoTree target;
  // Read after the empty target exists and before the stopwatch starts, so neither counts towards
  // the open.
  const TMemory before = ReadMemory();
  const TStopwatch scan;
  OpenTreeOnly(file, target);
  scan.Record(figures, "core");
  // Must precede the index rebuild and the dumps, whose allocations would otherwise inflate the
  // bytes per node.
  const TMemory after = ReadMemory();
  figures["core_huge_mb"] = HugePagesMiB();
  // The index is built as the walk ends; building it again times it alone.
  const TStopwatch index;
  target.Tree.BuildChildIndex();
  index.Record(figures, "index");
  const auto nodes = static_cast<double>(target.Tree.Count());
  figures["nodes"] = nodes;
  figures["notes"] = static_cast<double>(target.Tree.Notes().Count());
  figures["notes_kept"] = static_cast<double>(target.Tree.Notes().List().size());
  figures["core_bytes_per_node"] = static_cast<double>(after.Resident - before.Resident) / nodes;
  figures["view_core_us"] = ChunkViewMicroseconds(target.Tree, file);
  return figures;
}

TFigures MeasureScanOnly(const std::string& file) {
  TOpenIntoTree target;
  OpenTreeOnly(file, target);
  return {{"nodes", static_cast<double>(target.Tree.Count())}};
}

void PrintFigures(const TFigures& figures) {
  // Seventeen significant digits let a double be read back exactly; the map gives lines sorted by
  // name.
  for (const auto& [name, value] : figures) std::printf("%s %.17g\n", name.c_str(), value);
}

}  // namespace ostrovane::bench
