// The version reply's one reader.

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "devicelink/core/command_words.h"

namespace tarvolink::link {
namespace {

TEST(UnitVersionFromReply, TakesWhatFollowsThePrefix)
{
    EXPECT_EQ(unitVersionFromReply("+INFO:Version:3.05"), "3.05");
    EXPECT_EQ(unitVersionFromReply("+INFO:Version:"), "");
    EXPECT_EQ(unitVersionFromReply("+INFO:Version:v2 beta:1"), "v2 beta:1");
}

TEST(UnitVersionFromReply, NothingForOtherLines)
{
    // The prefix is matched exactly, letter case included, from the first byte.
    for (const std::string_view line :
         {"+INFO:version:3", "+INFO:ID:358811047623914", " +INFO:Version:3", "+INFO:Version", "ATI", ""})
        EXPECT_EQ(unitVersionFromReply(line), std::nullopt) << line;
}

}  // namespace
}  // namespace tarvolink::link
