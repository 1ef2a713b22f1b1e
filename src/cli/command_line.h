// What ostrovane-dump was asked to do, from its arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspect/chunk_data.h"
#include "platform/option_parser.h"

namespace ostrovane {

enum class TDumpAction {
  Tree,       // the tree of every file named, as text or JSON
  Check,      // --check: what the walk noted about every file named
  ChunkView,  // --chunk N: what the window shows for node N
  Fields,     // --fields N: what node N's chunk says, field by field
  Hex,        // --hex N: every byte of node N's data as dump lines
  Extract,    // --extract N: node N's data bytes as they are
  Repair,     // --repair -o OUT: a copy of a recording whose sizes were never written, with them written
  At,         // --at OFFSET: the node that holds the byte at a file offset, and which part of it
};

struct TDumpRequest {
  TDumpAction Action = TDumpAction::Tree;
  // Each argument's bytes, as the file system knows the name.
  std::vector<std::string> FileNames;
  bool Json = false;
  bool Summaries = false;                 // the tree: each node's decoded summary
  std::uint64_t Node = 0;                 // the node of --chunk, --fields, --hex and --extract
  std::optional<std::string> NodePath;    // the same node given by its path, found once the file is walked
  std::uint64_t AtOffset = 0;             // --at
  TDataWindow Window;                     // --offset and --length, for --hex and --extract
  std::optional<std::string> OutputName;  // --extract -o OUT, --repair -o OUT
  bool Force = false;                     // --extract --force: binary to a terminal too
};

struct TParsedCommandLine {
  TCommandOutcome Outcome = TCommandOutcome::UsageError;
  TDumpRequest Request;
  // The help or version text for stdout, or the usage error for stderr.
  std::string Text;
};

// arguments[0] is the program's own name, as in argv.
TParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The synopsis, as usage errors show it.
std::string UsageLines();
// The synopsis, what the program does, its exit codes and its options.
std::string HelpText();
// A usage error's text: the message (escaped for the terminal) and the synopsis.
std::string UsageErrorText(const std::string& message);

}  // namespace ostrovane
