#include "measure_repair.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "process.h"
#include "tools.h"

namespace ostrovane::bench {

namespace {

constexpr std::int64_t kRecordingBytes = std::int64_t{2} << 30;

// Stereo 16-bit PCM at 48 kHz, data and form sizes left at 0, and 2 GiB of
// sound that is no run of zeros: a copy has to write every byte.
void WriteRecording(const std::string& name) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  const unsigned char header[44] = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm', 't',
                                    ' ', 16,  0,   0,   0,  1, 0,   2,   0,   0x80, 0xBB, 0,   0,   0,   0xEE,
                                    2,   0,   4,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  std::vector<char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(0x80 + i % 61);
  for (std::int64_t written = 0; written < kRecordingBytes; written += static_cast<std::int64_t>(block.size()))
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

}  // namespace

void MeasureAndPrintRepair(const std::string& dump, const std::string& folder, const TOptions& options) {
  const std::string dd = FindInPath("dd");
  if (dd.empty() || !IsExecutable(dump)) return;
  TCase recording{"2 GiB", WriteRecording, folder + "/recording.wav", {}};
  recording.Write(recording.File);
  const std::string out = folder + "/repaired.wav";
  for (int run = 0; run < options.Runs; ++run) {
    Sample(recording, "walk", {dump, recording.File}, folder);
    unlink(out.c_str());
    Sample(recording, "repair", {dump, "--repair", "-o", out, recording.File}, folder);
    unlink(out.c_str());
    Sample(recording, "dd", {dd, "if=" + recording.File, "of=" + out, "bs=1M", "status=none"}, folder);
    unlink(out.c_str());
    // The repair puts the copy on the disk before it takes its name, as every save must.
    Sample(recording, "dd_fsync", {dd, "if=" + recording.File, "of=" + out, "bs=1M", "conv=fsync", "status=none"},
           folder);
    unlink(out.c_str());
  }
  unlink(recording.File.c_str());
  const double ratio = Value(recording, "repair_ms") / Value(recording, "dd_fsync_ms");
  const double beyond = Value(recording, "repair_peak_mb") - Value(recording, "walk_peak_mb");
  std::printf("\nRepairing a recording of 2 GiB whose sizes were never written (medians of %d runs)\n\n", options.Runs);
  std::printf("| %-40s | %10s | %-14s |\n|%s|%s|%s|\n", "", "2 GiB", "target", std::string(42, '-').c_str(),
              std::string(12, '-').c_str(), std::string(16, '-').c_str());
  std::printf("| %-40s | %10.1f | %-14s |\n", "--repair -o OUT (ms)", Value(recording, "repair_ms"), "");
  std::printf("| %-40s | %10.1f | %-14s |\n", "dd bs=1M of the same file (ms)", Value(recording, "dd_ms"), "");
  std::printf("| %-40s | %10.1f | %-14s |\n", "dd bs=1M conv=fsync, on the disk (ms)", Value(recording, "dd_fsync_ms"),
              "");
  std::printf("| %-40s | %10.2f | %-14s |\n", "  --repair / dd conv=fsync", ratio, "<= 1.5");
  std::printf("| %-40s | %10.1f | %-14s |\n", "  --repair peak RSS beyond the walk's (MiB)", beyond, "<= 16");
  std::printf("\n  --repair within 1.5x of dd bs=1M conv=fsync: %.2fx, %s\n", ratio,
              ratio <= 1.5 ? "holds" : "DOES NOT HOLD");
  std::printf("  --repair memory within 16 MiB of the walk's: %.1f MiB, %s\n", beyond,
              beyond <= 16 ? "holds" : "DOES NOT HOLD");
}

}  // namespace ostrovane::bench
