// The decoder table's order is its priority: the first row that matches a
// chunk decodes it. A row that matches everything a later row matches (a
// catch-all moved up, or a row written twice) leaves the later one dead.
#include "decode/decoder_table.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace ostrovane::testing {
namespace {

// A name no row of the table uses, standing for "any" in a row's own place.
constexpr std::string_view kUnnamed = "~~~~";

std::string Named(std::string_view pattern) { return std::string(pattern == kAny ? kUnnamed : pattern); }

// A chunk that stands exactly where the row says, and nowhere more specific.
TDecodeContext PlaceOf(const TDecoderEntry& row) {
  TDecodeContext context;
  context.FormType = Named(row.Form);
  context.ParentType = Named(row.Parent);
  context.Id = Named(row.Id);
  context.IsRoot = row.Kind == TNodeKind::Root;
  context.IsList = row.Kind == TNodeKind::List;
  return context;
}

std::string Describe(const TDecoderEntry& row) {
  return std::string(row.Form) + "/" + std::string(row.Parent) + "/" + std::string(row.Id);
}

TEST(DecoderTable, EveryRowDecodesTheChunksItNames) {
  const auto table = DecoderTable();
  ASSERT_FALSE(table.empty());
  for (const TDecoderEntry& row : table) {
    const TDecoderEntry* found = FindDecoder(PlaceOf(row));
    ASSERT_NE(found, nullptr) << Describe(row);
    EXPECT_EQ(found, &row) << Describe(row) << " is shadowed by the earlier row " << Describe(*found)
                           << ": catch-alls go after the rows they would catch";
  }
}

}  // namespace
}  // namespace ostrovane::testing
