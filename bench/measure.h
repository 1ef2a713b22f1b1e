// The measurements, each run in a fresh process so that the memory it grows
// by is its own. Each prints its figures as "name value" lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ostrovane::bench {

using TFigures = std::map<std::string, double>;
using TClock = std::chrono::steady_clock;

double MillisecondsSince(TClock::time_point start);

// Wall-clock time and this thread's processor time, user and system: on a
// shared machine the second is what the code itself cost.
class TStopwatch {
 public:
  TStopwatch();
  // Adds name_ms and name_cpu_ms to the figures.
  void Record(std::map<std::string, double>& figures, const std::string& name) const;

 private:
  TClock::time_point WallStart;
  double CpuStart;
};

// Resident and peak resident set of this process, in bytes.
struct TMemory {
  std::int64_t Resident = 0;
  std::int64_t Peak = 0;
};
TMemory ReadMemory();
// Anonymous memory of this process in huge pages, in MiB: whether the
// tree's storage got them.
double HugePagesMiB();

// The bare walk over the mapped file, with its mapping and without.
TFigures MeasureFloor(const std::string& file);
// The core's Open command into a tree of its own, its memory with the child
// index built, and the chunk view (captions and dump) of nodes across it.
TFigures MeasureCore(const std::string& file);
// The core's Open command alone, for counting its system calls.
TFigures MeasureScanOnly(const std::string& file);
// The window on the offscreen platform: Open through the menu and the dialog
// until the tree is drawn, expanding the root, selecting nodes. Without
// marks, the Open alone with the tree drawn by Qt's own delegate.
TFigures MeasureWindow(const std::string& file, const std::string& warmUpFile, int argc, char** argv,
                       bool marks = true);
// The details window of every node of the files, the slowest node's median.
TFigures MeasureDetails(const std::vector<std::string>& files, int argc, char** argv);
// Show all bytes of node 1 (a 1 GiB chunk): until drawn, then paged and
// taken to its end, and the memory that took beyond the window's.
TFigures MeasureBytes(const std::string& file, const std::string& warmUpFile, int argc, char** argv);

// Save data as… of node 1 (a chunk of 1 GiB that follows a 12-byte form
// header and its 8-byte header) from the window: from the dialog's
// confirmation until the worker is done, and the longest the window's
// loop stood still meanwhile.
TFigures MeasureSave(const std::string& file, const std::string& warmUpFile, int argc, char** argv);

void PrintFigures(const TFigures& figures);

}  // namespace ostrovane::bench
