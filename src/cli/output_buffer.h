// Standard output gathered into one block and written a block at a time: a
// listing of a million lines takes about a hundred system calls, and the
// memory stays about one block whatever the output's size. The block is
// small enough to stay in the processor's cache while it fills. The block is
// RapidJSON's string buffer, so that its writer puts JSON straight into it.
#pragma once

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <rapidjson/stringbuffer.h>
#include <string>
#include <string_view>

namespace ostrovane {

class TOutputBuffer {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{128} << 10;

  explicit TOutputBuffer(std::ostream& out);
  // Writes what is left; a failure then shows on the stream's state.
  ~TOutputBuffer();
  TOutputBuffer(const TOutputBuffer&) = delete;
  TOutputBuffer& operator=(const TOutputBuffer&) = delete;

  void Put(char character) { Block.Put(character); }
  void Append(std::string_view text) {
    if (!text.empty()) std::memcpy(Block.Push(text.size()), text.data(), text.size());
  }
  void Append(std::size_t count, char character) {
    if (count > 0) std::memset(Block.Push(count), character, count);
  }
  // At most `most` bytes written in place: write takes where they start and
  // returns where they end.
  template <typename TWrite>
  void WriteInPlace(std::size_t most, TWrite write) {
    char* const start = Block.Push(most);
    char* const end = write(start);
    Block.Pop(most - static_cast<std::size_t>(end - start));
  }
  // Called after each line or value: writes the block once it is full. A
  // piece larger than the block, such as a very long name, grows it.
  void EndPiece() {
    if (Block.GetSize() >= kBlockSize) WriteOut();
  }
  // Hands everything to the stream and flushes it, so that a message on
  // standard error comes after the output it belongs to.
  void Flush();

  // For RapidJSON's writer.
  rapidjson::StringBuffer& Json() { return Block; }

 private:
  void WriteOut();

  std::ostream& Out;
  rapidjson::StringBuffer Block;
};

// A failed write to the stream, said once with its reason: the command
// that says it marks the stream, and the program's last flush, which would
// fail again, stays quiet about a stream so marked.
std::string OutputFailure(std::ostream& out, int error);
bool OutputFailureSaid(std::ostream& out);

}  // namespace ostrovane
