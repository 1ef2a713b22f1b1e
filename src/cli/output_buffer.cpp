#include "cli/output_buffer.h"

#include <ostream>

#include "platform/replacing_file.h"

namespace ostrovane {

// Room for a full block and the piece that fills it, so that it never grows
// for ordinary lines.
TOutputBuffer::TOutputBuffer(std::ostream& out) : Out(out), Block(nullptr, kBlockSize + 64 * 1024) {}

TOutputBuffer::~TOutputBuffer() { WriteOut(); }

void TOutputBuffer::Flush() {
  WriteOut();
  Out.flush();
}

void TOutputBuffer::WriteOut() {
  if (Block.GetSize() > 0) Out.write(Block.GetString(), static_cast<std::streamsize>(Block.GetSize()));
  Block.Clear();
}

namespace {

const int kFailureSaid = std::ios_base::xalloc();

}  // namespace

std::string OutputFailure(std::ostream& out, int error) {
  out.iword(kFailureSaid) = 1;
  return error == 0 ? "cannot write the output" : "cannot write the output: " + SystemErrorText(error);
}

bool OutputFailureSaid(std::ostream& out) { return out.iword(kFailureSaid) != 0; }

}  // namespace ostrovane
