#include "cli/repair_output.h"

#include "cli/dump_files.h"
#include "cli/exit_codes.h"
#include "platform/visible_text.h"
#include "repair/repair_copy.h"

namespace ostrovane {

namespace {

// The copy through the one writer: an older OUT stays as it was on any failure.
std::optional<std::string> WriteCopy(const TOpenedFile& file, const TRepairPlan& plan, const std::string& output) {
  try {
    WriteRepairedCopy(file.Walked(), plan, output);
  } catch (const ETargetIsSource&) {
    return "the output " + output + " is the file being read: the original is never written";
  } catch (const EWriteFailed& error) {
    return error.Message;
  } catch (const Exception& error) {  // a failed read, or a file changed since the walk
    return ErrorBoxText(error.Message);
  }
  return std::nullopt;
}

}  // namespace

int RepairFile(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err) {
  // The walk gives the identity the copy is checked against; the checks add nothing to it.
  const TOpenedFile file(request.FileNames.front(), TOpenedFile::kUnchecked);
  if (file.Refused()) {
    Report(err, file.Name, ReportedError(file.Name, *file.Error, file.Target.Refusal));
    return file.ExitCode;
  }
  TRepairPlan plan;
  try {
    plan = PlanRepair(file.Walked().File(), file.Walked().Size());
  } catch (const Exception& error) {
    Report(err, file.Name, ErrorBoxText(error.Message));
    return kExitIOError;
  }
  if (!plan.Applies()) {
    Report(err, file.Name, "no repaired copy: " + *plan.Refusal);
    return kExitNotRepaired;
  }
  for (const std::string& line : RepairChangeLines(plan)) {
    out.Append(VisibleText(line));
    out.Put('\n');
  }
  out.Flush();
  if (const auto failure = WriteCopy(file, plan, *request.OutputName)) {
    Report(err, file.Name, *failure);
    return kExitIOError;
  }
  return kExitSuccess;
}

}  // namespace ostrovane
