#include "measure.h"

#include <time.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "chunk_view.h"
#include "floor_walk.h"
#include "open_file.h"

namespace ostrovane::bench {

namespace {

constexpr int kViewSamples = 200;

// The Open command with nothing shown: the tree is all it leaves.
class TTreeOnly : public TOpenTarget {
 public:
  void RefuseLocked(const std::string& name) override { throw std::runtime_error("cannot open " + name); }
  void RefuseNotRiff(const std::string& name) override { throw std::runtime_error("not RIFF: " + name); }
  void ShowFile(bool, const std::string&) override {}
  TChunkTree& ReplaceTree() override {
    Tree.Clear();
    return Tree;
  }
  TChunkTree Tree;
};

std::int64_t StatusKilobytes(const std::string& status, const char* key) {
  const auto at = status.find(key);
  return at == std::string::npos ? 0 : std::stoll(status.substr(at + std::char_traits<char>::length(key)));
}

// Captions and dumps of nodes spread over the whole file.
double ChunkViewMicroseconds(const TChunkTree& tree) {
  const std::size_t step = std::max<std::size_t>(1, tree.Count() / kViewSamples);
  int samples = 0;
  const auto start = TClock::now();
  for (std::size_t node = 1; node < tree.Count(); node += step, ++samples) {
    const TInfo info = tree.Info(static_cast<NodeId>(node));
    const TChunkView view = DescribeChunk(info);
    if (view.DumpLength > 0) ReadDump(tree.FileName, info, view.DumpLength);
  }
  return MillisecondsSince(start) * 1000.0 / std::max(samples, 1);
}

}  // namespace

double MillisecondsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

namespace {

double ThreadCpuMilliseconds() {
  timespec now {};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

TStopwatch::TStopwatch() : WallStart(TClock::now()), CpuStart(ThreadCpuMilliseconds()) {}

void TStopwatch::Record(TFigures& figures, const std::string& name) const {
  figures[name + "_cpu_ms"] = ThreadCpuMilliseconds() - CpuStart;
  figures[name + "_ms"] = MillisecondsSince(WallStart);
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
  TTreeOnly target;
  const TMemory before = ReadMemory();
  const TStopwatch scan;
  OpenRiffFile(file, target);
  scan.Record(figures, "core");
  const TStopwatch index;
  target.Tree.ChildCount(0);
  index.Record(figures, "index");
  const TMemory after = ReadMemory();
  const auto nodes = static_cast<double>(target.Tree.Count());
  figures["nodes"] = nodes;
  figures["core_bytes_per_node"] = static_cast<double>(after.Resident - before.Resident) / nodes;
  figures["view_core_us"] = ChunkViewMicroseconds(target.Tree);
  return figures;
}

TFigures MeasureScanOnly(const std::string& file) {
  TTreeOnly target;
  OpenRiffFile(file, target);
  return {{"nodes", static_cast<double>(target.Tree.Count())}};
}

void PrintFigures(const TFigures& figures) {
  for (const auto& [name, value] : figures) std::printf("%s %.17g\n", name.c_str(), value);
}

}  // namespace ostrovane::bench
