#include "repair/repair_plan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>
#include <variant>

#include "decode/wave_format.h"

namespace ostrovane {

namespace {

constexpr std::int64_t kHeader = 8;
// Chunks a recorder adds after the sound when it closes the file are small:
// its markers, its texts, a picture in an ID3 tag. Only this much of the
// file's end is looked at for them; anything before is sound.
constexpr std::int64_t kTrailerWindow = 8 * 1024 * 1024;
// Bytes after a data chunk of size 0 that are all zero are a finished empty
// file's zero fill, up to this much; past it they are a silent recording.
constexpr std::int64_t kZeroFillLimit = 64 * 1024;
constexpr std::uint32_t kLargestSize = 0xFFFFFFFFu;

// Chunks that may follow the sound in a WAVE form.
constexpr std::array<std::string_view, 24> kAfterSound = {
    "LIST", "cue ", "id3 ", "ID3 ", "smpl", "inst", "plst", "fact", "bext", "iXML", "_PMX", "JUNK",
    "junk", "PAD ", "FLLR", "acid", "cart", "DISP", "umid", "axml", "chna", "PEAK", "levl", "afsp"};

struct THeader {
  std::int64_t Pos = 0;
  std::string Id;
  std::uint32_t Size = 0;

  std::int64_t Padded() const { return static_cast<std::int64_t>(Size) + (Size & 1u); }
  std::int64_t End() const { return Pos + kHeader + Padded(); }
};

std::uint32_t Read32(const unsigned char* bytes, bool msbFirst) {
  if (msbFirst)
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
  return std::uint32_t{bytes[3]} << 24 | std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[1]} << 8 | bytes[0];
}

std::string Bytes32(std::uint32_t value, bool msbFirst) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) {
    const int shift = msbFirst ? 24 - 8 * i : 8 * i;
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> shift);
  }
  return bytes;
}

bool IsPrintable(std::string_view id) {
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool IsPlaceholder(std::uint32_t size) {
  // 0 until the program closes the file, 0xFFFFFFFF for a pipe, and the
  // family of 0x7FFFF000 that sox writes for a length it does not know.
  return size == 0 || size == kLargestSize || (size & 0xFFFF0000u) == 0x7FFF0000u;
}

// The reads of the plan, each at its offset, within the file as walked.
class TPlanReader {
 public:
  TPlanReader(TUntypedFile& file, std::int64_t fileSize, bool msbFirst)
      : File(file), FileSize(fileSize), MSBFirst(msbFirst) {}

  std::string At(std::int64_t pos, std::int64_t length) {
    length = std::clamp<std::int64_t>(FileSize - pos, 0, length);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    bytes.resize(File.ReadAt(pos, bytes.data(), bytes.size()));
    return bytes;
  }
  std::optional<THeader> HeaderAt(std::int64_t pos) {
    if (pos + kHeader > FileSize) return std::nullopt;
    const std::string bytes = At(pos, kHeader);
    if (bytes.size() != kHeader) return std::nullopt;
    return THeader{pos, bytes.substr(0, 4), Read32(reinterpret_cast<const unsigned char*>(bytes.data()) + 4, MSBFirst)};
  }

  TUntypedFile& File;
  const std::int64_t FileSize;
  const bool MSBFirst;
};

// How a run of chunks from one offset meets the end of the file.
struct TChainEnd {
  bool ToTheEnd = false;    // the last chunk ends where the file does
  bool MissingPad = false;  // ... but for the pad byte after an odd size
  std::int64_t Stop = 0;    // where the run stopped
  std::vector<std::int64_t> Starts;
};

// Where the chunk after the one at pos starts, if a chunk that may follow
// the sound starts there: the window holds the file from windowStart on.
std::optional<std::int64_t> NextAfterSound(std::span<const unsigned char> window, std::int64_t windowStart,
                                           std::int64_t pos, bool msbFirst) {
  const auto at = static_cast<std::size_t>(pos - windowStart);
  const std::string_view id(reinterpret_cast<const char*>(window.data() + at), 4);
  if (std::find(kAfterSound.begin(), kAfterSound.end(), id) == kAfterSound.end()) return std::nullopt;
  const std::uint32_t size = Read32(window.data() + at + 4, msbFirst);
  return pos + kHeader + size + (size & 1u);
}

// The same read from the file a header at a time, for runs longer than the window.
TChainEnd ChainInFile(TPlanReader& reader, std::int64_t pos) {
  TChainEnd end;
  while (auto header = reader.HeaderAt(pos)) {
    if (!IsPrintable(header->Id)) break;
    if (header->End() == reader.FileSize + 1 && (header->Size & 1u)) {
      end.MissingPad = true;
      pos = reader.FileSize;
      break;
    }
    if (header->End() > reader.FileSize) break;
    pos = header->End();
  }
  end.Stop = pos;
  end.ToTheEnd = pos == reader.FileSize;
  return end;
}

std::string Number(std::uint64_t value) { return std::to_string(value); }

// What a placeholder in data's size stands for.
std::string PlaceholderWhy(std::uint32_t size) {
  if (size == 0) return "data's size is 0, which programs leave there until they close the file";
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", size);
  if (size == kLargestSize)
    return std::string("data's size field ") + hex +
           " is a placeholder, which programs writing to a pipe leave where the length is not yet known";
  return std::string("data's size field ") + hex + " is a placeholder for a length not yet known";
}

TRepairPlan Refused(std::string why, bool nothing = false) {
  TRepairPlan plan;
  plan.Refusal = std::move(why);
  plan.NothingToRepair = nothing;
  return plan;
}

// The piece of the original from `from` to `to`, if it has bytes.
void Copy(TRepairPlan& plan, std::int64_t from, std::int64_t to) {
  if (to > from) plan.Pieces.push_back({from, to - from, {}});
}
void Own(TRepairPlan& plan, std::string bytes) {
  const auto length = static_cast<std::int64_t>(bytes.size());
  plan.Pieces.push_back({0, length, std::move(bytes)});
}

struct TWaveLayout {
  std::optional<TWaveFormat> Format;
  THeader Data;
};

// The chunks before the sound: each must read as a chunk and end within the
// file, and fmt must be among them.
std::variant<TWaveLayout, std::string> ReadWaveLayout(TPlanReader& reader) {
  TWaveLayout layout;
  std::int64_t pos = 12;
  while (true) {
    const auto header = reader.HeaderAt(pos);
    if (!header) return std::string("the file ends before a data chunk: there is no sound to repair");
    if (header->Id == "data") {
      layout.Data = *header;
      break;
    }
    if (!IsPrintable(header->Id))
      return "the bytes at offset " + Number(static_cast<std::uint64_t>(pos)) +
             ", before any data chunk, do not read as a chunk header";
    if (header->End() > reader.FileSize)
      return "the chunk " + header->Id + " at offset " + Number(static_cast<std::uint64_t>(pos)) +
             " runs past the end of the file, before any data chunk";
    if (header->Id == "fmt " && !layout.Format) {
      const std::string bytes = reader.At(pos + kHeader, std::min<std::int64_t>(header->Size, kWaveFormatBytes));
      layout.Format = ParseWaveFormat(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
                                      reader.MSBFirst);
      if (!layout.Format) return std::string("fmt is too short to say what the sound is");
    }
    pos = header->End();
  }
  if (!layout.Format) return std::string("there is no fmt chunk before data: the size of a frame is unknown");
  if (layout.Format->BlockAlign == 0)
    return std::string("fmt gives a block align of 0: the size of a frame is unknown");
  return layout;
}

bool AllZero(TPlanReader& reader, std::int64_t from, std::int64_t to) {
  const std::string bytes = reader.At(from, to - from);
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

// What follows a finished data chunk when the file ends with a tag or zeros.
bool IsTrailer(TPlanReader& reader, std::int64_t from) {
  const std::string start = reader.At(from, 8);
  if (start.starts_with("ID3") || start.starts_with("TAG") || start == "APETAGEX" || start.starts_with("LYRICS"))
    return true;
  return reader.FileSize - from <= kZeroFillLimit && AllZero(reader, from, reader.FileSize);
}

// Where the sound ends: at the first of the chunks after it, found by their
// headers in the file's last bytes, or at the end of the file. Two runs of
// chunks that both reach the end, neither part of the other, are two
// candidate ends: a guess, which the repair does not make.
std::variant<TChainEnd, std::string> FindSoundEnd(TPlanReader& reader, std::int64_t from) {
  const std::int64_t windowStart = std::max(from, reader.FileSize - kTrailerWindow);
  const std::string window = reader.At(windowStart, reader.FileSize - windowStart);
  const std::span bytes(reinterpret_cast<const unsigned char*>(window.data()), window.size());
  const auto length = static_cast<std::size_t>(reader.FileSize - windowStart);
  // From the end back, once: whether the run of chunks from each offset
  // reaches the end of the file, as the last chunk, or but for its pad byte.
  std::vector<bool> reaches(length + 1, false);
  std::vector<bool> lacksPad(length + 1, false);
  reaches[length] = true;
  for (std::int64_t pos = reader.FileSize - kHeader; pos >= windowStart; --pos) {
    const auto next = NextAfterSound(bytes, windowStart, pos, reader.MSBFirst);
    if (!next) continue;
    const auto at = static_cast<std::size_t>(pos - windowStart);
    if (*next == reader.FileSize + 1 && (*next - pos - kHeader) % 2 == 0) {
      reaches[at] = lacksPad[at] = true;
    } else if (*next <= reader.FileSize) {
      const auto then = static_cast<std::size_t>(*next - windowStart);
      reaches[at] = reaches[then];
      lacksPad[at] = lacksPad[then];
    }
  }
  TChainEnd found;
  found.Stop = reader.FileSize;
  std::vector<bool> onFound(length + 1, false);
  for (std::int64_t pos = windowStart; pos + kHeader <= reader.FileSize; ++pos) {
    const auto at = static_cast<std::size_t>(pos - windowStart);
    if (!reaches[at] || onFound[at]) continue;
    if (!found.Starts.empty())
      return "two runs of chunks reach the end of the file, from offsets " + Number(found.Starts.front()) + " and " +
             Number(static_cast<std::uint64_t>(pos)) + ": where the sound ends is not clear";
    found.ToTheEnd = true;
    found.MissingPad = lacksPad[at];
    for (std::int64_t on = pos; on + kHeader <= reader.FileSize;) {
      onFound[static_cast<std::size_t>(on - windowStart)] = true;
      found.Starts.push_back(on);
      on = *NextAfterSound(bytes, windowStart, on, reader.MSBFirst);
    }
  }
  if (found.Starts.empty()) found.Starts.push_back(reader.FileSize);
  return found;
}

double SoundSeconds(const TWaveFormat& format, std::int64_t bytes, std::uint64_t frames) {
  if (format.SampleRate == 0) return 0;
  if (format.IsLinear()) return static_cast<double>(frames) / format.SampleRate;
  if (format.SamplesPerBlock && *format.SamplesPerBlock > 0)
    return static_cast<double>(frames) * *format.SamplesPerBlock / format.SampleRate;
  if (format.BytesPerSecond > 0) return static_cast<double>(bytes) / format.BytesPerSecond;
  return 0;
}

// The form's size as the copy has it, with its change.
void SetFormSize(TRepairPlan& plan, std::uint32_t old, std::int64_t copySize, bool msbFirst, const char* why) {
  const auto size = static_cast<std::uint32_t>(copySize - kHeader);
  if (size != old) plan.Changes.push_back({4, "form size", Number(old), Number(size), why});
  Own(plan, Bytes32(size, msbFirst));
}

// Any other form: only its size, where its chunks walk cleanly to the end.
TRepairPlan PlanFormSize(TPlanReader& reader, std::uint32_t formSize, std::string_view formType) {
  const TChainEnd chain = ChainInFile(reader, 12);
  if (!chain.ToTheEnd)
    return Refused("the chunks do not walk cleanly to the end of the file: they stop at offset " +
                   Number(static_cast<std::uint64_t>(chain.Stop)));
  const std::int64_t copySize = reader.FileSize + (chain.MissingPad ? 1 : 0);
  if (copySize - kHeader > kLargestSize) return Refused("the file is larger than a RIFF form can hold");
  if (static_cast<std::int64_t>(formSize) + kHeader == copySize && !chain.MissingPad) {
    std::string why = "the form's size and its chunks agree with the file: there is nothing to repair";
    if (formType == "AVI ") why += " (rebuilding an AVI's index is not something the repair does)";
    return Refused(std::move(why), true);
  }
  TRepairPlan plan;
  Copy(plan, 0, 4);
  SetFormSize(plan, formSize, copySize, reader.MSBFirst, "the form's chunks run to the end of the file");
  Copy(plan, 8, reader.FileSize);
  if (chain.MissingPad) {
    plan.Changes.push_back({reader.FileSize, "pad byte", "missing", "0", "the last chunk's size is odd"});
    Own(plan, std::string(1, '\0'));
  }
  plan.CopySize = copySize;
  return plan;
}

TRepairPlan PlanWave(TPlanReader& reader, std::uint32_t formSize) {
  auto read = ReadWaveLayout(reader);
  if (auto* why = std::get_if<std::string>(&read)) return Refused(std::move(*why));
  const TWaveLayout& layout = std::get<TWaveLayout>(read);
  const THeader& data = layout.Data;
  const std::int64_t soundStart = data.Pos + kHeader;
  const std::int64_t present = reader.FileSize - soundStart;
  const std::int64_t claimedEnd = data.End();
  const std::int64_t formEnd = kHeader + static_cast<std::int64_t>(formSize);
  const bool dataPlaceholder = IsPlaceholder(data.Size) && (data.Size == 0 || data.Size > present);
  const bool formPlaceholder = IsPlaceholder(formSize) || formEnd == soundStart;

  std::string why;
  bool cutShort = false;
  std::int64_t searchFrom = soundStart;
  if (!dataPlaceholder && data.Size <= present) {
    // data's size fits the file: what follows is chunks, a tag, or more sound.
    if (claimedEnd >= reader.FileSize || ChainInFile(reader, claimedEnd).ToTheEnd)
      return PlanFormSize(reader, formSize, "WAVE");
    // A form that ends with data is a finished file, whatever follows it.
    const bool agreed = !formPlaceholder && (formEnd == claimedEnd || formEnd == claimedEnd - (data.Size & 1u));
    if (agreed) return Refused("the form and data end together: the bytes after the form are none of its sound", true);
    why = "data's size " + Number(data.Size) + " is smaller than the sound after its header";
    searchFrom = claimedEnd;
  } else if (data.Size == 0 && formEnd == soundStart && IsTrailer(reader, soundStart)) {
    return Refused("data is empty and the bytes after it are a tag or zero fill: there is nothing to repair", true);
  } else {
    cutShort = !dataPlaceholder;
    why = cutShort
              ? "data's size " + Number(data.Size) + " reaches " +
                    Number(static_cast<std::uint64_t>(claimedEnd - reader.FileSize)) + " bytes past the end of the file"
              : PlaceholderWhy(data.Size);
  }
  auto ending = FindSoundEnd(reader, searchFrom);
  if (auto* unclear = std::get_if<std::string>(&ending)) return Refused(std::move(*unclear));
  const TChainEnd& trailer = std::get<TChainEnd>(ending);
  const std::int64_t soundEnd = trailer.Starts.front();

  const TWaveFormat& format = *layout.Format;
  TUnwrittenSound sound;
  sound.DataHeader = data.Pos;
  sound.Bytes = soundEnd - soundStart;
  sound.BlockAlign = format.BlockAlign;
  sound.PartFrame = sound.Bytes % format.BlockAlign;
  sound.Frames = static_cast<std::uint64_t>(sound.Bytes / format.BlockAlign);
  sound.Trailer = reader.FileSize - soundEnd;
  sound.Why = why;
  sound.SampleRate = format.SampleRate;
  sound.CutShort = cutShort;
  const std::int64_t whole = sound.Bytes - sound.PartFrame;
  if (sound.Frames == 0) return Refused("no whole frame of sound follows data's header", true);
  sound.Seconds = SoundSeconds(format, whole, sound.Frames);
  const std::int64_t pad = whole & 1;
  const std::int64_t copySize = soundStart + whole + pad + sound.Trailer + (trailer.MissingPad ? 1 : 0);
  if (whole > kLargestSize || copySize - kHeader > kLargestSize)
    return Refused("the sound passes 4 GiB, more than the sizes of a RIFF file can hold");

  TRepairPlan plan;
  plan.Sound = sound;
  Copy(plan, 0, 4);
  SetFormSize(plan, formSize, copySize, reader.MSBFirst, "the form holds the whole file");
  Copy(plan, 8, data.Pos + 4);
  const auto dataSize = static_cast<std::uint32_t>(whole);
  plan.Changes.push_back(
      {data.Pos + 4, "data size", Number(data.Size), Number(dataSize),
       why + ": the sound bytes present, in whole frames of " + Number(format.BlockAlign) + " bytes"});
  Own(plan, Bytes32(dataSize, reader.MSBFirst));
  Copy(plan, soundStart, soundStart + whole);
  if (sound.PartFrame > 0)
    plan.Changes.push_back({soundStart + whole, "part frame",
                            Number(static_cast<std::uint64_t>(sound.PartFrame)) + " bytes", "dropped",
                            "the last frame is not whole"});
  if (pad) {
    plan.Changes.push_back({soundEnd, "pad byte", "missing", "0", "data's size is odd"});
    Own(plan, std::string(1, '\0'));
  }
  Copy(plan, soundEnd, reader.FileSize);
  if (trailer.MissingPad) {
    plan.Changes.push_back({reader.FileSize, "pad byte", "missing", "0", "the last chunk's size is odd"});
    Own(plan, std::string(1, '\0'));
  }
  plan.CopySize = copySize;
  return plan;
}

}  // namespace

TRepairPlan PlanRepair(TUntypedFile& file, std::int64_t fileSize) {
  TPlanReader probe(file, fileSize, false);
  const std::string head = probe.At(0, 12);
  if (head.size() < 12) return Refused("the file is too short to hold a form");
  const std::string_view id(head.data(), 4);
  if (id != "RIFF" && id != "RIFX") return Refused("only RIFF and RIFX files are repaired");
  TPlanReader reader(file, fileSize, id == "RIFX");
  const std::uint32_t formSize = Read32(reinterpret_cast<const unsigned char*>(head.data()) + 4, reader.MSBFirst);
  const std::int64_t formEnd = kHeader + static_cast<std::int64_t>(formSize);
  if (formEnd + 12 <= fileSize && formEnd >= 12) {
    const std::string next = reader.At(formEnd + (formSize & 1u), 4);
    if (next == "RIFF" || next == "RIFX")
      return Refused("another form follows the first: a file of several forms is not repaired");
  }
  const std::string_view type(head.data() + 8, 4);
  if (type == "WAVE") return PlanWave(reader, formSize);
  return PlanFormSize(reader, formSize, type);
}

std::vector<std::string> RepairChangeLines(const TRepairPlan& plan) {
  std::vector<std::string> lines;
  for (const TRepairChange& change : plan.Changes)
    lines.push_back("offset " + std::to_string(change.Offset) + ": " + change.Field + " " + change.Old + " -> " +
                    change.New + ": " + change.Why);
  return lines;
}

namespace {

std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "set data size to 400, add a pad byte".
std::string WhatARepairChanges(const TRepairPlan& plan) {
  std::string changes;
  for (const TRepairChange& change : plan.Changes) {
    if (!changes.empty()) changes += ", ";
    if (change.Field == "part frame")
      changes += "drop the part frame";
    else if (change.Field == "pad byte")
      changes += "add a pad byte";
    else
      changes += "set the " + change.Field + " to " + change.New;
  }
  return changes;
}

}  // namespace

std::string UnwrittenSoundNote(const TRepairPlan& plan) {
  if (!plan.Applies() || !plan.Sound) return {};
  const TUnwrittenSound& sound = *plan.Sound;
  std::string note =
      Counted(static_cast<std::uint64_t>(sound.Bytes), "byte", "bytes") + " of sound follow data's header";
  note += sound.Trailer > 0 ? ", then " + Counted(static_cast<std::uint64_t>(sound.Trailer), "byte", "bytes") +
                                  " of chunks to the end of the file"
                            : " to the end of the file";
  note +=
      ": " + Counted(sound.Frames, "whole frame", "whole frames") + " of " + Counted(sound.BlockAlign, "byte", "bytes");
  if (sound.Seconds > 0) {
    char seconds[48];
    std::snprintf(seconds, sizeof seconds, ", %.3f s at %u Hz", sound.Seconds, sound.SampleRate);
    note += seconds;
  }
  if (sound.PartFrame > 0)
    note += ", and " + Counted(static_cast<std::uint64_t>(sound.PartFrame), "byte", "bytes") +
            " of a last frame that is not whole";
  note += "; " + sound.Why + ". " +
          (sound.CutShort ? "This is what a recording or a copy that was cut short looks like"
                          : "This is what a recording whose sizes were never written looks like");
  return note + ". A repaired copy would " + WhatARepairChanges(plan);
}

}  // namespace ostrovane
