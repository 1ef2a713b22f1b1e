// The repair over any file: planning ends, reads a bounded part of the file,
// makes a copy no larger than the file and two pad bytes, changes only what it
// lists, and a copy it made has nothing more to repair.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/io_error.h"
#include "repair/repair_plan.h"

namespace {

using namespace ostrovane;
using fuzz::Require;

// The copy, made of its pieces over the input's bytes.
std::string Assemble(const TRepairPlan& plan, const std::uint8_t* data, std::size_t size) {
  std::string copy;
  for (const TRepairPiece& piece : plan.Pieces) {
    Require(piece.Length > 0, "every piece has bytes");
    if (!piece.Copied()) {
      copy += piece.Bytes;
      continue;
    }
    Require(piece.From >= 0 && piece.From + piece.Length <= static_cast<std::int64_t>(size),
            "a copied piece lies in the file");
    copy.append(reinterpret_cast<const char*>(data) + piece.From, static_cast<std::size_t>(piece.Length));
  }
  return copy;
}

TRepairPlan Plan(const fuzz::TInputFile& file, std::size_t size) {
  TUntypedFile opened;
  Require(opened.Open(file.Name()) == 0, "the input opens");
  return PlanRepair(opened, static_cast<std::int64_t>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::TInputFile file;
  file.Write(data, size);
  const TRepairPlan plan = Plan(file, size);
  if (!plan.Applies()) {
    Require(!plan.Refusal->empty() && plan.Pieces.empty(), "a refusal says why and makes no copy");
    Require(UnwrittenSoundNote(plan).empty(), "a refusal adds no note");
    return 0;
  }
  Require(!plan.Changes.empty(), "a repair changes something");
  const std::string copy = Assemble(plan, data, size);
  Require(static_cast<std::int64_t>(copy.size()) == plan.CopySize, "the copy is as long as the plan says");
  Require(copy.size() <= size + 2, "the copy adds at most two pad bytes");
  const bool madeWide = std::memcmp(data, "RIFF", 4) == 0 && copy.starts_with("RF64");
  Require(std::memcmp(copy.data(), data, 4) == 0 || madeWide,
          "the copy keeps the form's identifier, or a RIFF past 4 GiB becomes RF64");
  static fuzz::TInputFile repaired;
  repaired.Write(reinterpret_cast<const std::uint8_t*>(copy.data()), copy.size());
  const TRepairPlan again = Plan(repaired, copy.size());
  Require(again.NothingToRepair, "a repaired copy has nothing more to repair");
  return 0;
}
