#include "repair/repair_plan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>
#include <variant>

#include "chunks/data_size64.h"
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

// A field the copy writes over the original's bytes, the same length.
struct TFieldWrite {
  std::int64_t Offset = 0;
  std::string Bytes;
};

// The fields the copy rewrites, each listed as a change where it changes.
class TRewrites {
 public:
  void Set(TRepairPlan& plan, std::int64_t offset, const char* field, const std::string& old, const std::string& value,
           std::string why, std::string bytes) {
    if (old != value) plan.Changes.push_back({offset, field, old, value, std::move(why)});
    Write(offset, std::move(bytes));
  }
  // A field whose change is listed by its caller.
  void Write(std::int64_t offset, std::string bytes) { Writes.push_back({offset, std::move(bytes)}); }
  // The original's bytes from `from` to `to`, with the fields rewritten in them.
  void CopyRange(TRepairPlan& plan, std::int64_t from, std::int64_t to) {
    std::sort(Writes.begin(), Writes.end(), [](const auto& a, const auto& b) { return a.Offset < b.Offset; });
    std::int64_t pos = from;
    for (const TFieldWrite& write : Writes) {
      if (write.Offset < from || write.Offset >= to) continue;
      Copy(plan, pos, write.Offset);
      Own(plan, write.Bytes);
      pos = write.Offset + static_cast<std::int64_t>(write.Bytes.size());
    }
    Copy(plan, pos, to);
  }

 private:
  std::vector<TFieldWrite> Writes;
};

std::string Bytes64(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  return bytes;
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

// Where ds64 keeps its fields, in a 64-bit form whose first chunk it is.
constexpr std::int64_t kDs64Header = 12;
constexpr std::int64_t kDs64Data = kDs64Header + kHeader;
constexpr std::uint64_t kAllOnes64 = ~std::uint64_t{0};

// A WAVE form's sizes as they read: the 32-bit fields, and in a 64-bit form
// (RF64, BW64) ds64's, where a field of 0xFFFFFFFF defers to them.
struct TWaveSizes {
  std::uint32_t FormField = 0;
  std::optional<TDataSize64> Ds64;  // a 64-bit form's

  bool Wide() const { return Ds64.has_value(); }
  std::uint64_t Form() const { return Wide() && FormField == kDeferredSize ? Ds64->RiffSize : FormField; }
  std::uint64_t Data(std::uint32_t field) const { return Wide() && field == kDeferredSize ? Ds64->DataSize : field; }
  // A value a writer leaves until it closes the file.
  bool FormPlaceholder() const {
    if (!Wide() || FormField != kDeferredSize) return IsPlaceholder(FormField);
    return Ds64->RiffSize == 0 || Ds64->RiffSize == kLargestSize || Ds64->RiffSize == kAllOnes64;
  }
  bool DataPlaceholder(std::uint32_t field) const {
    if (!Wide() || field != kDeferredSize) return IsPlaceholder(field);
    return Ds64->DataSize == 0 || Ds64->DataSize == kLargestSize || Ds64->DataSize == kAllOnes64;
  }
};

// A 64-bit form keeps its sizes in ds64, which must be its first chunk.
std::variant<TDataSize64, std::string> ReadDs64(TPlanReader& reader) {
  const auto header = reader.HeaderAt(kDs64Header);
  if (!header || header->Id != "ds64")
    return std::string("the form's first chunk is not ds64: where its sizes are kept is unknown");
  if (header->Size < kDataSize64Bytes || header->End() > reader.FileSize)
    return std::string("ds64 is too short to hold the form's sizes");
  // The table sizes chunks that are not repaired: only the three sizes are read.
  const std::string bytes = reader.At(kDs64Data, kDataSize64Bytes);
  auto ds64 = ParseDataSize64(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), false);
  if (!ds64) return std::string("ds64 is too short to hold the form's sizes");
  return std::move(*ds64);
}

// A 64-bit form whose data's size fits the file: only its form's size, in
// ds64, where the chunks after data run to the end of the file.
TRepairPlan PlanWideFormSize(TPlanReader& reader, const TWaveSizes& sizes, bool missingPad) {
  const std::int64_t copySize = reader.FileSize + (missingPad ? 1 : 0);
  const auto riffSize = static_cast<std::uint64_t>(copySize - kHeader);
  if (sizes.Form() == riffSize && sizes.FormField == kDeferredSize && !missingPad)
    return Refused("the form's size and its chunks agree with the file: there is nothing to repair", true);
  TRepairPlan plan;
  TRewrites rewrites;
  rewrites.Set(plan, 4, "form size", Number(sizes.FormField), Number(kDeferredSize),
               "a 64-bit form's size field defers to ds64", Bytes32(kDeferredSize, false));
  rewrites.Set(plan, kDs64Data + kDs64RiffSizeField, "ds64 form size", Number(sizes.Ds64->RiffSize), Number(riffSize),
               "the form's chunks run to the end of the file", Bytes64(riffSize));
  rewrites.CopyRange(plan, 0, reader.FileSize);
  if (missingPad) {
    plan.Changes.push_back({reader.FileSize, "pad byte", "missing", "0", "the last chunk's size is odd"});
    Own(plan, std::string(1, '\0'));
  }
  plan.CopySize = copySize;
  return plan;
}

// What a JUNK chunk's bytes were before the copy gave them a meaning.
constexpr const char* kJunkFill = "JUNK's fill";

// A RIFF WAVE whose sound passes what 32-bit sizes hold becomes an RF64
// form in the copy, where a JUNK chunk left first, before fmt, gives ds64
// its room (as writers that may pass 4 GiB leave one): ds64 takes the
// JUNK's header and its first 28 bytes, and the rest stays a JUNK chunk
// after it. Where the rest is too short for a chunk's header, ds64 grows to
// fill the room, its bytes after the sizes zero; readers take a ds64 of any
// size of at least 28 bytes.
std::optional<std::string> RewriteAsWide(TPlanReader& reader, TRepairPlan& plan, TRewrites& rewrites,
                                         std::uint32_t formField, const THeader& data, std::uint64_t riffSize,
                                         std::uint64_t dataSize, std::uint64_t sampleCount,
                                         const std::string& dataWhy) {
  if (reader.MSBFirst) return std::string("the sound passes 4 GiB, and a RIFX form has no 64-bit form to become");
  const auto junk = reader.HeaderAt(12);
  if (!junk || junk->Id != "JUNK" || junk->Size < kDataSize64Bytes)
    return std::string("the sound passes 4 GiB and no JUNK chunk of 28 bytes before fmt leaves room for ds64");
  const std::string why = "the sizes pass what 32 bits hold: the copy is an RF64 form, whose ds64 holds them";
  rewrites.Set(plan, 0, "form identifier", "RIFF", "RF64", why, "RF64");
  rewrites.Set(plan, 4, "form size", Number(formField), Number(kDeferredSize),
               "an RF64 form's size field defers to ds64", Bytes32(kDeferredSize, false));
  rewrites.Set(plan, 12, "chunk identifier", "JUNK", "ds64", "the JUNK chunk left first becomes ds64", "ds64");
  const std::uint32_t rest = junk->Size - static_cast<std::uint32_t>(kDataSize64Bytes);
  const bool split = rest >= kHeader;
  const std::uint32_t ds64Size = split ? static_cast<std::uint32_t>(kDataSize64Bytes) : junk->Size;
  rewrites.Set(plan, 16, "ds64 size", Number(junk->Size), Number(ds64Size),
               "ds64 holds the three sizes and an empty table; the rest of the room stays JUNK",
               Bytes32(ds64Size, false));
  rewrites.Set(plan, kDs64Data + kDs64RiffSizeField, "ds64 form size", kJunkFill, Number(riffSize),
               "the form holds the whole file", Bytes64(riffSize));
  rewrites.Set(plan, kDs64Data + kDs64DataSizeField, "ds64 data size", kJunkFill, Number(dataSize), dataWhy,
               Bytes64(dataSize));
  rewrites.Set(plan, kDs64Data + kDs64SampleCountField, "ds64 sample count", kJunkFill, Number(sampleCount),
               sampleCount ? "the frames of the sound" : "the format does not say how many samples its blocks hold",
               Bytes64(sampleCount));
  rewrites.Set(plan, kDs64Data + kDs64TableLengthField, "ds64 table length", kJunkFill, "0",
               "no other chunk needs a size of 64 bits", Bytes32(0, false));
  const std::int64_t after = kDs64Data + static_cast<std::int64_t>(kDataSize64Bytes);
  if (split) {
    rewrites.Set(plan, after, "chunk identifier", kJunkFill, "JUNK", "the rest of the room stays JUNK", "JUNK");
    rewrites.Set(plan, after + 4, "chunk size", kJunkFill, Number(rest - kHeader), "the rest of the room",
                 Bytes32(rest - static_cast<std::uint32_t>(kHeader), false));
  } else if (rest > 0) {
    rewrites.Set(plan, after, "ds64 fill", kJunkFill, "zeros", "too short for a chunk of its own, it is ds64's",
                 std::string(rest, '\0'));
  }
  rewrites.Set(plan, data.Pos + 4, "data size", Number(data.Size), Number(kDeferredSize),
               "data's size field defers to ds64", Bytes32(kDeferredSize, false));
  return std::nullopt;
}

TRepairPlan PlanWave(TPlanReader& reader, const TWaveSizes& sizes) {
  auto read = ReadWaveLayout(reader);
  if (auto* why = std::get_if<std::string>(&read)) return Refused(std::move(*why));
  const TWaveLayout& layout = std::get<TWaveLayout>(read);
  const THeader& data = layout.Data;
  const std::int64_t soundStart = data.Pos + kHeader;
  const auto present = static_cast<std::uint64_t>(reader.FileSize - soundStart);
  const std::uint64_t dataSize = sizes.Data(data.Size);
  const std::uint64_t formEnd = kHeader + sizes.Form();
  // 0xFFFFFFFF stands for "not known" also where more sound than that follows.
  const bool dataPlaceholder =
      sizes.DataPlaceholder(data.Size) && (dataSize == 0 || dataSize > present || dataSize == kLargestSize);
  const bool formPlaceholder = sizes.FormPlaceholder() || formEnd == static_cast<std::uint64_t>(soundStart);
  const std::string dataWhat = sizes.Wide() && data.Size == kDeferredSize ? "ds64's data size " : "data's size ";

  std::string why;
  bool cutShort = false;
  std::int64_t searchFrom = soundStart;
  if (!dataPlaceholder && dataSize <= present) {
    // data's size fits the file: what follows is chunks, a tag, or more sound.
    const std::int64_t claimedEnd = soundStart + static_cast<std::int64_t>(dataSize + (dataSize & 1u));
    if (claimedEnd >= reader.FileSize || ChainInFile(reader, claimedEnd).ToTheEnd) {
      if (!sizes.Wide()) return PlanFormSize(reader, sizes.FormField, "WAVE");
      return PlanWideFormSize(reader, sizes,
                              claimedEnd > reader.FileSize || ChainInFile(reader, claimedEnd).MissingPad);
    }
    // A form that ends with data is a finished file, whatever follows it.
    const auto end = static_cast<std::uint64_t>(claimedEnd);
    const bool agreed = !formPlaceholder && (formEnd == end || formEnd == end - (dataSize & 1u));
    if (agreed) return Refused("the form and data end together: the bytes after the form are none of its sound", true);
    why = dataWhat + Number(dataSize) + " is smaller than the sound after its header";
    searchFrom = claimedEnd;
  } else if (dataSize == 0 && formEnd == static_cast<std::uint64_t>(soundStart) && IsTrailer(reader, soundStart)) {
    return Refused("data is empty and the bytes after it are a tag or zero fill: there is nothing to repair", true);
  } else {
    cutShort = !dataPlaceholder;
    why = cutShort ? dataWhat + Number(dataSize) + " reaches " + Number(dataSize + (dataSize & 1u) - present) +
                         " bytes past the end of the file"
          : sizes.Wide() && data.Size == kDeferredSize ? "ds64's data size is " + Number(dataSize) +
                                                             ", a placeholder programs leave there until they close "
                                                             "the file"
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
  const auto riffSize = static_cast<std::uint64_t>(copySize - kHeader);
  const auto wholeSize = static_cast<std::uint64_t>(whole);
  // ds64 counts the frames of a format whose frames are its samples; of
  // another, how many samples its last block holds is not known here.
  const std::uint64_t sampleCount = format.IsLinear() ? sound.Frames : 0;

  TRepairPlan plan;
  TRewrites rewrites;
  const std::string dataWhy =
      why + ": the sound bytes present, in whole frames of " + Number(format.BlockAlign) + " bytes";
  if (sizes.Wide()) {
    rewrites.Set(plan, 4, "form size", Number(sizes.FormField), Number(kDeferredSize),
                 "a 64-bit form's size field defers to ds64", Bytes32(kDeferredSize, false));
    rewrites.Set(plan, kDs64Data + kDs64RiffSizeField, "ds64 form size", Number(sizes.Ds64->RiffSize), Number(riffSize),
                 "the form holds the whole file", Bytes64(riffSize));
    plan.Changes.push_back(
        {kDs64Data + kDs64DataSizeField, "ds64 data size", Number(sizes.Ds64->DataSize), Number(wholeSize), dataWhy});
    rewrites.Write(kDs64Data + kDs64DataSizeField, Bytes64(wholeSize));
    if (format.IsLinear())
      rewrites.Set(plan, kDs64Data + kDs64SampleCountField, "ds64 sample count", Number(sizes.Ds64->SampleCount),
                   Number(sampleCount), "the frames of the sound", Bytes64(sampleCount));
    rewrites.Set(plan, data.Pos + 4, "data size", Number(data.Size), Number(kDeferredSize),
                 "data's size field defers to ds64", Bytes32(kDeferredSize, false));
  } else if (wholeSize > kLargestSize || riffSize > kLargestSize) {
    if (auto refusal =
            RewriteAsWide(reader, plan, rewrites, sizes.FormField, data, riffSize, wholeSize, sampleCount, dataWhy))
      return Refused(std::move(*refusal));
  } else {
    rewrites.Set(plan, 4, "form size", Number(sizes.FormField), Number(riffSize), "the form holds the whole file",
                 Bytes32(static_cast<std::uint32_t>(riffSize), reader.MSBFirst));
    plan.Changes.push_back({data.Pos + 4, "data size", Number(data.Size), Number(wholeSize), dataWhy});
    rewrites.Write(data.Pos + 4, Bytes32(static_cast<std::uint32_t>(whole), reader.MSBFirst));
  }
  plan.Sound = sound;
  rewrites.CopyRange(plan, 0, soundStart + whole);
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
  const bool wide = id == "RF64" || id == "BW64";
  if (id != "RIFF" && id != "RIFX" && !wide) return Refused("only RIFF, RIFX, RF64 and BW64 files are repaired");
  TPlanReader reader(file, fileSize, id == "RIFX");
  TWaveSizes sizes;
  sizes.FormField = Read32(reinterpret_cast<const unsigned char*>(head.data()) + 4, reader.MSBFirst);
  const std::string_view type(head.data() + 8, 4);
  if (wide) {
    if (type != "WAVE") return Refused("of the 64-bit forms only a WAVE form is repaired");
    auto ds64 = ReadDs64(reader);
    if (auto* why = std::get_if<std::string>(&ds64)) return Refused(std::move(*why));
    sizes.Ds64 = std::move(std::get<TDataSize64>(ds64));
  }
  const std::uint64_t formSize = sizes.Form();
  if (formSize >= 4 && formSize < static_cast<std::uint64_t>(fileSize) &&
      formSize + kHeader + 12 <= static_cast<std::uint64_t>(fileSize)) {
    const std::string next = reader.At(static_cast<std::int64_t>(kHeader + formSize + (formSize & 1u)), 4);
    if (next == "RIFF" || next == "RIFX" || next == "RF64" || next == "BW64")
      return Refused("another form follows the first: a file of several forms is not repaired");
  }
  if (type == "WAVE") return PlanWave(reader, sizes);
  return PlanFormSize(reader, sizes.FormField, type);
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
