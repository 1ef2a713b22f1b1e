// Finding every problem of a file in the window: opening a file whose every
// chunk is noted against a sound one, the Problems window of a million
// notes, the next problem across a long AVI, the chunk at an offset of the
// dense million, and a label found among ten million chunks.
#pragma once

#include <string>

#include "cases.h"
#include "measure.h"

namespace ostrovane::bench {

// An AVI of 600,000 frames in its movi list and an index chunk after it,
// with its one fault at the end: the last frame's identifier is no text,
// or the index's.
void WriteLongAvi(const std::string& name, bool faultInMovi);
// Ten million empty chunks, the last of them named apart.
void WriteDense10MWithLast(const std::string& name);

// In the window: the Problems window opened and drawn.
TFigures MeasureProblemsWindow(const std::string& file, const std::string& warmUpFile, int argc, char** argv);
// In the window: F8 from the collapsed root to the next problem, drawn.
TFigures MeasureNextProblem(const std::string& file, const std::string& warmUpFile, int argc, char** argv);
// In the window: the chunk at an offset in the middle of the file, from
// the collapsed root, drawn; and the core's lookup alone.
TFigures MeasureGoToOffset(const std::string& file, const std::string& warmUpFile, int argc, char** argv);
// The core's search for the one label that holds "last", over every node.
TFigures MeasureFind(const std::string& file);

// Runs them over the files, each in fresh processes, and prints their table.
void MeasureAndPrintProblems(TCase& dense, const std::string& folder, const TOptions& options,
                             const std::function<void(TCase&, const char*)>& measure);

}  // namespace ostrovane::bench
