// Decoders for any form: the form itself, INFO lists, padding and texts.
#include <algorithm>
#include <utility>

#include "decode/decoders.h"
#include "decode/soundfont_records.h"
#include "platform/utf8.h"

namespace ostrovane {

namespace {

constexpr std::size_t kSummaryTextCharacters = 80;

constexpr std::pair<std::string_view, std::string_view> kFormNames[] = {
    {"WAVE", "Waveform audio"},
    {"AVI ", "Video (AVI)"},
    {"WEBP", "WebP picture"},
    {"sfbk", "SoundFont bank"},
    {"ACON", "Animated cursor"},
    {"RMID", "MIDI music"},
    {"PAL ", "Palette"},
    {"RDIB", "Device-independent bitmap"},
    {"DLS ", "Downloadable sounds"},
    {"CDXA", "CD-ROM XA track"},
    {"AVIX", "Video (AVI) extension"},
    {"RMMP", "Multimedia movie"},
};

constexpr std::pair<std::string_view, std::string_view> kInfoNames[] = {
    {"IARL", "Archival location"},
    {"IART", "Artist"},
    {"ICMS", "Commissioned by"},
    {"ICMT", "Comments"},
    {"ICOP", "Copyright"},
    {"ICRD", "Creation date"},
    {"ICRP", "Cropped"},
    {"IDIM", "Dimensions"},
    {"IDPI", "Dots per inch"},
    {"IENG", "Engineer"},
    {"IGNR", "Genre"},
    {"IKEY", "Keywords"},
    {"ILGT", "Lightness"},
    {"IMED", "Medium"},
    {"INAM", "Title"},
    {"IPLT", "Palette setting"},
    {"IPRD", "Product"},
    {"ISBJ", "Subject"},
    {"ISFT", "Software"},
    {"ISHP", "Sharpness"},
    {"ISRC", "Source"},
    {"ISRF", "Source form"},
    {"ITCH", "Technician"},
    {"ITRK", "Track number"},
    {"IPRT", "Part"},
    {"IFRM", "Parts in all"},
    {"ILNG", "Language"},
    {"IDIT", "Digitized"},
    {"ISMP", "SMPTE time code"},
    {"ISGN", "Secondary genre"},
    {"IWRI", "Written by"},
    {"IPRO", "Produced by"},
};

// A SoundFont bank's INFO items by the bank's own meanings.
constexpr std::pair<std::string_view, std::string_view> kSoundFontInfoNames[] = {
    {"ifil", "SoundFont version"}, {"isng", "Sound engine"},  {"INAM", "Bank name"},       {"irom", "Sound ROM"},
    {"iver", "Sound ROM version"}, {"ICRD", "Creation date"}, {"IENG", "Sound designers"}, {"IPRD", "Intended product"},
    {"ICOP", "Copyright"},         {"ICMT", "Comments"},      {"ISFT", "Tools"},
};

// Whether the bytes up to any trailing NULs read as text: printable
// characters with no control but tabs and line breaks, and a letter.
bool LooksLikeText(std::string_view bytes) {
  while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  if (bytes.empty()) return false;
  bool letter = false;
  for (char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x20 && value != '\t' && value != '\n' && value != '\r') return false;
    if (value == 0x7F) return false;
    letter = letter || (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z');
  }
  return letter;
}

std::string WithoutByteOrderMark(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return std::string(bytes);
}

// A text chunk's field and summary: its name, and its text up to a NUL.
void ShowText(TFieldReader& reader, std::string_view name) {
  const std::string_view bytes = reader.PeekBytes(0, reader.Size());
  const std::string text = ShownText(bytes, TCharset::Utf8OrAnsi);
  reader.AddField(name, 0, bytes.size(), text);
  reader.MoveTo(bytes.size());
  reader.Summary(std::string(name) + ": " + OrEmpty(ShownText(bytes, TCharset::Utf8OrAnsi, kSummaryTextCharacters)));
}

std::string InfoFieldName(std::string_view form, std::string_view id) {
  const std::string_view name = InfoName(form, id);
  return name.empty() ? ShownText(id, TCharset::Ansi) : std::string(name) + " (" + std::string(id) + ")";
}

// A SoundFont's versions are numbers among its INFO texts.
bool IsVersionChunk(std::string_view form, std::string_view id) {
  return form == "sfbk" && (id == "ifil" || id == "iver");
}

std::span<const unsigned char> AsBytes(std::string_view bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string Counted(std::uint64_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

std::string_view InfoName(std::string_view form, std::string_view id) {
  if (form == "sfbk") {
    for (const auto& [code, name] : kSoundFontInfoNames)
      if (code == id) return name;
    return {};
  }
  for (const auto& [code, name] : kInfoNames)
    if (code == id) return name;
  return {};
}

void DecodeForm(TFieldReader& reader) {
  for (const auto& [type, name] : kFormNames) {
    if (type == reader.Context().Id) {
      reader.Summary(std::string(name));
      return;
    }
  }
}

void DecodeInfoList(TFieldReader& reader) {
  const std::string& form = reader.Context().FormType;
  std::size_t items = 0;
  std::size_t texts = 0;
  std::string title;
  std::string bankVersion;
  while (MayList(reader, items, reader.Remaining() >= 8, "items")) {
    const std::size_t header = reader.Cursor();
    const std::string id(reader.PeekBytes(header, 4));
    const std::uint32_t size = *reader.PeekU32(header + 4);
    const std::size_t start = header + 8;
    const std::string_view bytes = reader.PeekBytes(start, size);
    const auto version = IsVersionChunk(form, id) && size == 4
                             ? ParseSoundFontVersion(AsBytes(bytes), reader.Context().MSBFirst)
                             : std::nullopt;
    if (version) {
      reader.AddField(InfoFieldName(form, id), start, 4, version->Text());
      // A version is a number, not one of the texts the summary counts.
      if (id == "ifil") bankVersion = version->Text();
    } else {
      reader.AddField(InfoFieldName(form, id), start, bytes.size(), ShownText(bytes, TCharset::Utf8OrAnsi));
      if (id == "INAM") title = ShownText(bytes, TCharset::Utf8OrAnsi, kSummaryTextCharacters);
      ++texts;
    }
    ++items;
    if (bytes.size() < size) {
      reader.EndInside(ShownText(id, TCharset::Ansi));
      break;
    }
    reader.MoveTo(start + size + (size & 1));
  }
  std::string summary = Counted(texts, "text", "texts");
  if (!bankVersion.empty()) summary = "SoundFont " + bankVersion + ", " + summary;
  if (!title.empty()) summary += (form == "sfbk" ? ", bank name: " : ", title: ") + title;
  reader.Summary(summary);
}

void DecodeInfoText(TFieldReader& reader) {
  const std::string_view name = InfoName(reader.Context().FormType, reader.Context().Id);
  ShowText(reader, name.empty() ? "Text" : name);
}

void DecodePadding(TFieldReader& reader) {
  reader.Summary("Padding, " + Counted(std::max(reader.Context().ChunkSize, 0), "byte", "bytes"));
}

void DecodeXmlText(TFieldReader& reader) {
  const std::string& id = reader.Context().Id;
  const std::string_view bytes = reader.PeekBytes(0, reader.Size());
  const std::string text = WithoutByteOrderMark(bytes);
  const std::string kind = id == "iXML" ? "iXML" : id == "axml" ? "aXML" : "XMP";
  reader.AddField("Text starts", 0, bytes.size(), ShownText(text, TCharset::Utf8OrAnsi, 200));
  reader.MoveTo(bytes.size());
  reader.Summary(kind + " metadata, " + Counted(std::max(reader.Context().ChunkSize, 0), "byte", "bytes"));
}

void DecodePlainText(TFieldReader& reader) { ShowText(reader, reader.Context().Id == "strn" ? "Stream name" : "Text"); }

void DecodeTextIfText(TFieldReader& reader) {
  if (LooksLikeText(reader.PeekBytes(0, reader.Size()))) ShowText(reader, "Text");
}

}  // namespace ostrovane
