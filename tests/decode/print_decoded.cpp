// Prints every node of a file with what its chunk says, as JSON, for the
// tests that compare the decoders with independent tools.
// Usage: print_decoded FILE
#include <cstdio>
#include <exception>
#include <string>

#include "chunks/open_file.h"
#include "decode/decode_chunk.h"

namespace {

using namespace ostrovane;

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (character == '"' || character == '\\') {
      out += '\\';
      out += character;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
      out += escaped;
    } else {
      out += character;
    }
  }
  return out + "\"";
}

std::string List(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) out += (out.size() > 1 ? ", " : "") + item;
  return out + "]";
}

std::string NodeJson(const TChunkTree& tree, NodeId node, const TFileOrigin& origin) {
  const TDecodedChunk decoded = DecodeChunk(tree, node, origin);
  std::vector<std::string> fields;
  for (const TField& field : decoded.Fields)
    fields.push_back("[" + Quoted(field.Name) + ", " + std::to_string(field.Offset) + ", " +
                     std::to_string(field.Size) + ", " + Quoted(field.Value) + "]");
  std::vector<std::string> notes;
  for (const std::string& note : decoded.Notes) notes.push_back(Quoted(note));
  const TInfo info = tree.Info(node);
  return "{\"label\": " + Quoted(tree.Label(node)) + ", \"id\": " + Quoted(info.ChunkID) +
         ", \"pos\": " + std::to_string(info.ChunkPos) + ", \"size\": " + std::to_string(info.ChunkSize) +
         ", \"summary\": " + Quoted(decoded.Summary) + ", \"fields\": " + List(fields) + ", \"notes\": " + List(notes) +
         "}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 64;
  }
  try {
    TOpenIntoTree target;
    OpenRiffFile(argv[1], target);
    std::vector<std::string> nodes;
    for (NodeId node = 0; node < target.Tree.Count(); ++node)
      nodes.push_back(NodeJson(target.Tree, node, target.Origin));
    std::printf("{\"nodes\": %s}\n", List(nodes).c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
