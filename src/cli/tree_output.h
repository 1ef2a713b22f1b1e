// The chunk trees of the named files, as indented text or as JSON.
#pragma once

#include <iosfwd>

#include "cli/command_line.h"
#include "cli/output_buffer.h"

namespace ostrovane {

// Writes the tree of each file in turn: the text tree with a header line
// before each file when there are several, or one JSON document per file,
// node by node, one a line when there are several. With summaries, each
// node's chunk is decoded for its summary: after the label in text, as
// "summary" in JSON. Returns the highest of the files' exit codes.
int DumpTrees(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err);

// Writes what the walk noted about each file, one note a line: its offset,
// the label of its node ("(file)" for the file as a whole) and its sentence,
// hints marked as such. A sound file writes nothing. A file with notes exits
// with kExitNotes, unless it failed otherwise; returns the highest code.
int DumpNotes(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err);

}  // namespace ostrovane
