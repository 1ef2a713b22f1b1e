// One node of one file: the chunk view the window shows, every byte of its
// data as dump lines, or its data bytes as they are.
#pragma once

#include <iosfwd>

#include "cli/command_line.h"
#include "cli/output_buffer.h"

namespace ostrovane {

// --chunk N, as text or JSON.
int DumpChunkView(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err);
// --hex N: the window of the data as dump lines, each after its file offset.
int DumpHex(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err);
// --extract N: the window of the data, raw, to out or to the file -o names.
int ExtractChunk(const TDumpRequest& request, std::ostream& out, std::ostream& err);

}  // namespace ostrovane
