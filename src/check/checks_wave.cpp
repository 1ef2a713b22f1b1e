// WAVE: the format against the sound data and the chunks that count it.
#include "check/form_checks.h"

namespace ostrovane {

std::unique_ptr<TFormChecks> WaveChecks(const TListedNode&) { return nullptr; }

}  // namespace ostrovane
