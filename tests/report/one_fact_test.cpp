// One fact, one note: over every fixture, and over files made from the real
// ones by changing one field, no node carries two notes that say the same
// thing, whether they come from the walk, the checks or the decoder.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "check/check_file.h"
#include "recording_target.h"
#include "report/node_report.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

// Kinds that say one fact in different words: a node gets at most one fact
// and one hint of a group. A kind is in a group of its own unless it is named
// here, and a kind twice on one node is two notes of one fact too, but for
// the kinds that compare one field with each of several others.
const std::vector<std::set<TNoteKind>> kOverlappingKinds = {
    {TNoteKind::NoRoomForHeader, TNoteKind::FileEndsInHeader},
};
const std::set<TNoteKind> kOnePerComparison = {TNoteKind::WaveMissingChunk, TNoteKind::WaveFormatEmpty,
                                               TNoteKind::WaveExtraSize,    TNoteKind::AviRequiredChunk,
                                               TNoteKind::WebpFlags,        TNoteKind::WebpCanvas,
                                               TNoteKind::SoundFontMissing, TNoteKind::SoundFontMissingInfo,
                                               TNoteKind::CursorStepCount};

std::pair<int, bool> GroupOf(const TNote& note) {
  for (std::size_t group = 0; group < kOverlappingKinds.size(); ++group)
    if (kOverlappingKinds[group].contains(note.Kind)) return {static_cast<int>(group), note.Hint};
  return {-1 - static_cast<int>(note.Kind), note.Hint};
}

// What a decoder may say of its own: that its data stop before a field (the
// chunk or the file ends, a read limit) or that it lists only the first records. Sizes, counts and
// frames are the walk's and the checks'.
bool IsDecodersOwnNote(std::string_view note) {
  constexpr std::array<std::string_view, 5> kOwn = {"The file ends ", "The chunk ends ", " are listed.", "64 KiB",
                                                    "read limit"};
  return std::any_of(kOwn.begin(), kOwn.end(), [&](std::string_view own) { return note.find(own) != note.npos; });
}

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What is said twice of one node of the file, one line each; empty when
// every fact is said once.
std::vector<std::string> SaidTwice(const std::string& path) {
  TRecordingTarget target;
  OpenError(path, target);
  if (target.Refusal != TOpenRefusal::None) return {};
  TWalkedFile checked(target.Origin);
  CheckTree(target.Tree, checked);
  TWalkedFile walked(target.Origin);
  std::vector<std::string> twice;
  for (NodeId node = 0; node < target.Tree.Count(); ++node) {
    const std::vector<TNote> notes = NodeNotes(target.Tree, node);
    std::set<std::pair<int, bool>> groups;
    for (const TNote& note : notes)
      if (note.Node == node && !kOnePerComparison.contains(note.Kind) && !groups.insert(GroupOf(note)).second)
        twice.push_back(target.Tree.Label(node) + ": " + NoteKindName(note.Kind) + " again: " + note.Text);
    if (notes.empty()) continue;
    const TNodeReport report = ReportNode(target.Tree, node, walked);
    for (const std::string& said : report.Decoded.Notes)
      if (!IsDecodersOwnNote(said))
        twice.push_back(target.Tree.Label(node) + ": the decoder says " + said + " beside " +
                        NoteKindName(notes.front().Kind));
  }
  return twice;
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(OneFactOneNote, EveryFixtureSaysEachFactOnce) {
  for (const char* folder : {OSTROVANE_FIXTURES "/real", OSTROVANE_FIXTURES "/streamed", OSTROVANE_FUZZ_CORPUS})
    for (const auto& file : FilesIn(folder))
      for (const std::string& line : SaidTwice(file.string())) ADD_FAILURE() << file.filename() << ": " << line;
}

// Each real file with one 32-bit field of its first bytes set to a value that
// tools and damage leave there: no size, a placeholder, one more, one less.
TEST(OneFactOneNote, RealFilesWithOneFieldChangedSayEachFactOnce) {
  for (const auto& file : FilesIn(OSTROVANE_FIXTURES "/real")) {
    const std::string bytes = Read(file);
    const std::size_t end = std::min<std::size_t>(bytes.size(), 256) & ~std::size_t{3};
    for (std::size_t at = 4; at + 4 <= end; at += 4) {
      std::uint32_t was = 0;
      for (int i = 3; i >= 0; --i) was = was << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
      for (const std::uint32_t value : {0u, 0xFFFFFFFFu, was + 1, was - 1}) {
        std::string changed = bytes;
        for (std::size_t i = 0; i < 4; ++i) changed[at + i] = static_cast<char>(value >> (8 * i));
        const TTempFile made(changed);
        for (const std::string& line : SaidTwice(made.Path()))
          ADD_FAILURE() << file.filename() << " with " << value << " at " << at << ": " << line;
      }
    }
  }
}

}  // namespace
}  // namespace ostrovane::testing
