// A recording whose program stopped before it wrote the sizes: all the sound
// is there and the sizes lie. What a repaired copy would change, worked out
// from the file's own headers; the copy is made of the original's bytes in
// pieces, so that nothing is held in memory but the few fields rewritten.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/untyped_file.h"

namespace ostrovane {

// One field the copy changes, or bytes it leaves out or adds.
struct TRepairChange {
  std::int64_t Offset = 0;  // in the original file; where the copy adds bytes, where they go
  std::string Field;        // "data size", "form size", "pad byte", "part frame"
  std::string Old;
  std::string New;
  std::string Why;
};

// A piece of the copy: bytes of the original, or bytes of its own.
struct TRepairPiece {
  std::int64_t From = 0;  // offset in the original, for a copied piece
  std::int64_t Length = 0;
  std::string Bytes;  // the piece's own bytes; empty for a copied piece

  bool Copied() const { return Bytes.empty(); }
};

// What the sizes leave out: the bytes after data's header and what they make.
struct TUnwrittenSound {
  std::int64_t DataHeader = 0;  // offset of data's header
  std::int64_t Bytes = 0;       // sound bytes present after it, up to the chunks that follow it
  std::uint64_t Frames = 0;     // whole frames in them
  std::int64_t PartFrame = 0;   // bytes of a last frame that is not whole
  std::uint32_t BlockAlign = 0;
  std::uint32_t SampleRate = 0;
  double Seconds = 0;        // the frames' duration, when the format has a frame rate
  std::int64_t Trailer = 0;  // bytes of chunks after the sound, found by their headers
  std::string Why;           // what is wrong with the sizes, in a phrase
  bool CutShort = false;     // data's size was written, and the file ends before it
};

struct TRepairPlan {
  // Why no copy is made: nothing to repair, or a repair that would be a guess.
  std::optional<std::string> Refusal;
  // Whether the file has nothing a repair would change (then Refusal says so).
  bool NothingToRepair = false;
  std::vector<TRepairChange> Changes;
  std::vector<TRepairPiece> Pieces;
  std::int64_t CopySize = 0;
  // For a WAVE form: the sound the sizes leave out.
  std::optional<TUnwrittenSound> Sound;

  bool Applies() const { return !Refusal.has_value(); }
};

// Reads the file's form header and its chunk headers up to its sound (at
// most a few kilobytes, and the last 16 MiB for chunks after the sound) and
// works out the copy. fileSize is the file's size as it was walked.
TRepairPlan PlanRepair(TUntypedFile& file, std::int64_t fileSize);

// The changes as lines of text: "offset 4: form size 36 -> 529236: why".
std::vector<std::string> RepairChangeLines(const TRepairPlan& plan);

// The note for data's node (or the root's), or "" when the sizes are sound:
// how many bytes follow, the frames and the time they make, what this looks
// like and what a repair would change.
std::string UnwrittenSoundNote(const TRepairPlan& plan);

}  // namespace ostrovane
