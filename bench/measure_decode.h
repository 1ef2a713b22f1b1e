// How long decoding a chunk takes: files holding every decoded kind of
// chunk at its heaviest (lists filling the 64 KiB a decode reads), each
// chunk decoded from its file again and again.
#pragma once

#include <string>
#include <vector>

#include "measure.h"

namespace ostrovane::bench {

// Writes the files into folder and returns their names.
std::vector<std::string> WriteDecodeFiles(const std::string& folder);

// "decode_us <form>/<chunk>" figures: the median microseconds of a decode
// of each kind of chunk, read from the file each time.
TFigures MeasureDecode(const std::vector<std::string>& files);

}  // namespace ostrovane::bench
