#include "measure_decode.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "chunks/open_file.h"
#include "decode/decode_chunk.h"

namespace ostrovane::bench {

namespace {

constexpr int kDecodes = 101;

std::string U16(unsigned value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)}; }
std::string U32(std::uint32_t value) { return U16(value & 0xFFFF) + U16(value >> 16); }
std::string Chunk(const std::string& id, const std::string& data) {
  return id + U32(static_cast<std::uint32_t>(data.size())) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}
std::string List(const std::string& type, const std::string& chunks) { return Chunk("LIST", type + chunks); }
std::string Repeated(const std::string& record, std::size_t bytes) {
  std::string out;
  while (out.size() + record.size() <= bytes) out += record;
  return out;
}
std::string Padded(std::string text, std::size_t length) {
  text.resize(length, '\0');
  return text;
}
void Write(const std::string& name, const std::string& form, const std::string& chunks) {
  std::ofstream out(name, std::ios::binary);
  out << "RIFF" << U32(static_cast<std::uint32_t>(4 + chunks.size())) << form << chunks;
  if (!out.flush()) throw std::runtime_error("cannot write " + name);
}

std::string Wave() {
  const std::string guid = U32(1) + std::string("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
  const std::string fmt =
      U16(0xFFFE) + U16(2) + U32(48000) + U32(288000) + U16(6) + U16(24) + U16(22) + U16(24) + U32(3) + guid;
  const std::string bext = Padded("Benchmark take", 256) + Padded("Ostrovane", 32) + Padded("REF", 32) + "2024-01-01" +
                           "00:00:00" + U32(0) + U32(0) + U16(2) + std::string(64, '\x06') + std::string(190, '\0') +
                           Repeated("A=PCM,F=48000,W=24,M=stereo,T=bench\r\n", 4096);
  const std::string cue = U32(2730) + Repeated(U32(1) + U32(0) + "data" + U32(0) + U32(0) + U32(4800), 2730 * 24);
  const std::string smpl = U32(0) + U32(0) + U32(20833) + U32(60) + U32(0) + U32(0) + U32(0) + U32(2700) + U32(0) +
                           Repeated(U32(1) + U32(0) + U32(10) + U32(900) + U32(0) + U32(0), 2700 * 24);
  std::string info;
  for (int i = 0; i < 20; ++i)
    info += Chunk("ICMT", "A comment of some length for the benchmark, number " + std::to_string(i));
  std::string adtl;
  for (int i = 0; i < 100; ++i) adtl += Chunk("labl", U32(i) + "Marker " + std::to_string(i) + '\0');
  return Chunk("fmt ", fmt) + Chunk("bext", bext) + Chunk("cue ", cue) + Chunk("smpl", smpl) + List("INFO", info) +
         List("adtl", adtl) + Chunk("iXML", Repeated("<BWFXML><SPEED>25</SPEED></BWFXML>\n", 10000)) +
         Chunk("data", std::string(1 << 20, '\0'));
}

std::string Avi() {
  const std::string avih = U32(40000) + U32(0) + U32(0) + U32(0x910) + U32(100000) + U32(0) + U32(1) + U32(0) +
                           U32(640) + U32(480) + std::string(16, '\0');
  const std::string strh =
      "vidsMJPG" + std::string(12, '\0') + U32(1) + U32(25) + U32(0) + U32(100000) + std::string(20, '\0');
  const std::string strf = U32(40) + U32(640) + U32(480) + U16(1) + U16(24) + "MJPG" + std::string(20, '\0');
  const std::string indx = U16(4) + std::string(2, '\0') + U32(4000) + "00dc" + std::string(12, '\0') +
                           Repeated(U32(4096) + U32(0) + U32(65536) + U32(25), 4000 * 16);
  const std::string idx1 = Repeated("00dc" + U32(0x10) + U32(4) + U32(100), 100000 * 16);
  return List("hdrl",
              Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf) + Chunk("indx", indx))) +
         List("movi", Chunk("00dc", std::string(100, '\0'))) + Chunk("idx1", idx1);
}

std::string Webp() {
  const std::string vp8l = "\x2F" + U32(15 | 15 << 14) + std::string(20, '\0');
  const std::string anmf = std::string(15, '\0') + "\x02" + Chunk("VP8L", vp8l);
  return Chunk("VP8X", std::string("\x3E\0\0\0", 4) + "\x0F\0\0\x0F\0\0") + Chunk("ANIM", U32(0) + U16(0)) +
         Chunk("ANMF", anmf) + Chunk("ICCP", std::string(1 << 16, '\0')) +
         Chunk("XMP ", Repeated("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>", 100000));
}

std::string SoundFont() {
  const std::string phdr = Repeated(Padded("Grand piano", 20) + std::string(18, '\0'), 1724 * 38);
  const std::string inst = Repeated(Padded("Piano layer", 20) + U16(0), 2978 * 22);
  const std::string shdr = Repeated(Padded("Piano C4", 20) + std::string(26, '\0'), 1424 * 46);
  return List("INFO", Chunk("ifil", U16(2) + U16(1)) + Chunk("INAM", std::string("Bench\0", 6))) +
         List("sdta", Chunk("smpl", std::string(100000, '\0'))) +
         List("pdta",
              Chunk("phdr", phdr) + Chunk("pbag", std::string(4000, '\0')) + Chunk("inst", inst) + Chunk("shdr", shdr));
}

std::string Cursor() {
  const std::string icon = U16(0) + U16(2) + U16(1) + std::string(16, '\0') + std::string(1000, '\0');
  std::string fram;
  for (int i = 0; i < 100; ++i) fram += Chunk("icon", icon);
  return Chunk("anih", U32(36) + U32(100) + U32(16000) + std::string(16, '\0') + U32(6) + U32(3)) +
         Chunk("rate", Repeated(U32(6), 16000 * 4)) + Chunk("seq ", Repeated(U32(1), 16000 * 4)) + List("fram", fram);
}

double MedianMicroseconds(const TChunkTree& tree, NodeId node, const TFileOrigin& origin) {
  std::vector<double> times;
  for (int i = 0; i < kDecodes; ++i) {
    // Each decode as a window's first look at the node: the file opened afresh.
    TWalkedFile file(origin);
    const auto start = TClock::now();
    const TDecodedChunk decoded = DecodeChunk(tree, node, file);
    times.push_back(MillisecondsSince(start) * 1000.0);
    if (decoded.Empty()) return -1;
  }
  std::nth_element(times.begin(), times.begin() + kDecodes / 2, times.end());
  return times[kDecodes / 2];
}

}  // namespace

std::vector<std::string> WriteDecodeFiles(const std::string& folder) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"WAVE", Wave()}, {"AVI ", Avi()}, {"WEBP", Webp()}, {"sfbk", SoundFont()}, {"ACON", Cursor()}};
  std::vector<std::string> names;
  for (const auto& [form, chunks] : files) {
    names.push_back(folder + "/decode-" + std::to_string(names.size()) + ".riff");
    Write(names.back(), form, chunks);
  }
  return names;
}

TFigures MeasureDecode(const std::vector<std::string>& files) {
  TFigures figures;
  for (const std::string& file : files) {
    TOpenIntoTree target;
    OpenRiffFile(file, target);
    const TChunkTree& tree = target.Tree;
    for (NodeId node = 0; node < tree.Count(); ++node) {
      const double micros = MedianMicroseconds(tree, node, target.Origin);
      if (micros < 0) continue;
      const TDecodeContext place = ContextOf(tree, node, target.Origin);
      std::string name = place.FormType + "/" + (place.IsList ? "LIST:" : "") + place.Id;
      // Figures are "name value" lines: no spaces in a name.
      std::replace(name.begin(), name.end(), ' ', '_');
      // One row per kind: the slowest of its chunks.
      double& row = figures["decode_us:" + name];
      row = std::max(row, micros);
    }
  }
  return figures;
}

}  // namespace ostrovane::bench
