// The rules a wave format's own fields obey for each coding, wherever the
// format stands: a WAVE file's fmt chunk or an AVI audio stream's strf.
#pragma once

#include <cstdint>
#include <string_view>

#include "check/form_checks.h"
#include "decode/wave_format.h"

namespace ostrovane {

// The format's fields against one another, for the format whose data
// start at pos and whose chunk, named holder in the notes, holds size bytes.
void CheckWaveCodec(const TWaveFormat& format, NodeId node, std::int64_t pos, std::int64_t size, TFindings& findings,
                    std::string_view holder = "fmt");

}  // namespace ostrovane
