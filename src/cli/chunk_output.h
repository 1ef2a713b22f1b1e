// One node of one file: the chunk view the window shows, what its chunk
// says, every byte of its data as dump lines, or its data bytes as they are.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/dump_files.h"
#include "cli/output_buffer.h"

namespace ostrovane {

// --chunk N, as text or JSON; the JSON adds what the chunk says.
int DumpChunkView(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err);
// --fields N: what the chunk says, as text or JSON. A file that ends inside
// the bytes decoded fails with one after the fields that fit.
int DumpFields(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err);
// The node's part of --fields, on a file already walked: returns the
// failure's message, which the caller reports after the output.
std::optional<std::string> WriteFields(const TOpenedFile& file, NodeId node, bool json, TOutputBuffer& out);
// --hex N: the window of the data as dump lines, each after its file offset.
int DumpHex(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err);
// --at OFFSET: the node that holds the byte, its path and which part of it
// the byte is; an offset past the end of the file is a usage error.
int DumpPlace(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err);
// --extract N: the window of the data, raw, to out or to the file -o names.
int ExtractChunk(const TDumpRequest& request, std::ostream& out, std::ostream& err);

}  // namespace ostrovane
