#include "cli/dump_command.h"

#include <ostream>

#include "cli/chunk_output.h"
#include "cli/output_buffer.h"
#include "cli/repair_output.h"
#include "cli/tree_output.h"

namespace ostrovane {

int RunDump(const TDumpRequest& request, std::ostream& out, std::ostream& err, const TOutputTarget& target) {
  if (request.Action == TDumpAction::Extract) {
    if (target.IsTerminal && !request.OutputName && !request.Force) {
      err << UsageErrorText("binary data are not written to a terminal: use -o OUT, a pipe or --force");
      return kExitUsage;
    }
    return ExtractChunk(request, out, err);
  }
  TOutputBuffer buffer(out);
  switch (request.Action) {
    case TDumpAction::Tree: return DumpTrees(request, buffer, err);
    case TDumpAction::Check: return DumpNotes(request, buffer, err);
    case TDumpAction::ChunkView: return DumpChunkView(request, buffer, err);
    case TDumpAction::Fields: return DumpFields(request, buffer, err);
    case TDumpAction::Hex: return DumpHex(request, buffer, err);
    case TDumpAction::Repair: return RepairFile(request, buffer, err);
    case TDumpAction::At: return DumpPlace(request, buffer, err);
    case TDumpAction::Extract: break;
  }
  return kExitUsage;
}

int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   const TOutputTarget& target) {
  const TParsedCommandLine parsed = ParseCommandLine(arguments);
  switch (parsed.Outcome) {
    case TCommandOutcome::Help:
    case TCommandOutcome::Version: out << parsed.Text; return kExitSuccess;
    case TCommandOutcome::UsageError: err << parsed.Text; return kExitUsage;
    case TCommandOutcome::Run: break;
  }
  return RunDump(parsed.Request, out, err, target);
}

}  // namespace ostrovane
