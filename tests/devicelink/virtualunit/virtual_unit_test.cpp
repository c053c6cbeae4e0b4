#include "devicelink/virtualunit/virtual_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/devicelink/virtualunit/unit_wire.h"

namespace tarvolink::link {
namespace {

using testing::UnitWire;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

int countCommas(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), ',')); }

TEST(VirtualUnitCommands, IdentityAndAcknowledgements) {
    VirtualUnit unit;
    UnitWire wire(unit);
    ASSERT_TRUE(wire.connect());
    struct Case {
        const char* line;
        Lines replies;
    } cases[] = {
        {"ATI", {"+INFO:Version:3.05", "+INFO:ID:358811047623914", "OK"}},
        {"AT", {"OK"}},
        {"AT+NOSUCH", {"ERROR"}},
        {"ati", {"ERROR"}},
        {"AT+RELAY=1", {"OK"}},
        {"AT+RELAY=2", {"ERROR"}},
    };
    for (const auto& c : cases) EXPECT_EQ(wire.ask(c.line), c.replies) << c.line;
}

TEST(VirtualUnitCommands, StatsLineHasAllFields) {
    VirtualUnit unit;
    UnitWire wire(unit);
    ASSERT_TRUE(wire.connect());
    const Lines replies = wire.ask("AT+STATS");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1], "OK");
    EXPECT_EQ(replies[0].rfind("+STATS,", 0), 0u);
    EXPECT_EQ(countCommas(replies[0]), 21);
}

}  // namespace
}  // namespace tarvolink::link
