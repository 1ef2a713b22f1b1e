// Names for the rows of table tests (TEST_P): each row's own words, so a
// failing row reports what it was and the others still run.
#pragma once

#include <cctype>
#include <string>

#include <gtest/gtest.h>

namespace ostrovane::testing {

// Letters and digits of a row's description, the rest as underscores.
inline std::string RowName(const std::string& description) {
  std::string name;
  for (unsigned char character : description) name += std::isalnum(character) ? static_cast<char>(character) : '_';
  return name.empty() ? "unnamed" : name;
}

// For INSTANTIATE_TEST_SUITE_P over rows that have a Name.
struct TByRowName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return RowName(info.param.Name);
  }
};

}  // namespace ostrovane::testing
