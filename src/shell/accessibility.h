// What assistive technology is told of the windows the tree's menu opens:
// each is a frame (a top-level window), not a filler, with its parts
// named; the bytes view, which draws its lines itself, gives them as text.
#pragma once

namespace ostrovane {

// Once, when the application object exists.
void InstallAccessibleInterfaces();

}  // namespace ostrovane
