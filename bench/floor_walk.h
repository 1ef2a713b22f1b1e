// The floor that the core's walk is measured against: the same headers
// walked over the file mapped in memory, with no nodes, no labels and no
// checks beyond staying inside the mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrovane::bench {

// Headers walked in a RIFF file mapped in memory, lists entered, form
// after form; each later form's header counts as one.
std::size_t WalkMappedHeaders(const unsigned char* data, std::size_t length);
// The headers inside the form that starts at form.
std::size_t WalkMappedForm(const unsigned char* data, std::size_t length, std::uint64_t form);

// Maps the file, walks it and unmaps it: what opening it this way costs.
std::size_t WalkMappedFile(const std::string& name);

// The walk alone, over a mapping whose pages were all mapped beforehand: what
// the headers cost without the page faults of reaching them.
double WalkAloneMilliseconds(const std::string& name);

}  // namespace ostrovane::bench
