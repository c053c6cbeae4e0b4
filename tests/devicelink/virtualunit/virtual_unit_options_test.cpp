#include "devicelink/virtualunit/virtual_unit_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvolink::link {
namespace {

using Prefixes = std::vector<std::string>;

TEST(VirtualUnitOptionsParse, ReadsEveryOption) {
    VirtualUnitOptions options;
    std::string error;
    ASSERT_TRUE(parseVirtualUnitOptions(
        "noanswer=AT+STATS,error=ATI|AT+TRACK=,charge,version=5,slow=300,flood=1000,unplug-after=20,"
        "restart=3000,identity=2,fw=2.10,id=ABC",
        options, &error))
        << error;
    EXPECT_EQ(options.faults.noAnswer, Prefixes{"AT+STATS"});
    EXPECT_EQ(options.faults.refuse, (Prefixes{"ATI", "AT+TRACK="}));
    EXPECT_EQ(options.faults.chargeBattery, transferLinePrefixes());
    EXPECT_EQ(options.faults.protocolVersion, 5);
    EXPECT_EQ(options.faults.slowMs, 300u);
    EXPECT_EQ(options.faults.floodLines, 1000u);
    EXPECT_EQ(options.faults.unplugAfterLines, 20);
    EXPECT_EQ(options.faults.restartDropMs, 3000u);
    EXPECT_EQ(options.identity, 2);
    EXPECT_EQ(options.firmwareVersion, "2.10");
    EXPECT_EQ(options.deviceId, "ABC");
}

TEST(VirtualUnitOptionsParse, RepeatedAndEmptyTexts) {
    VirtualUnitOptions options;
    ASSERT_TRUE(parseVirtualUnitOptions("", options));
    EXPECT_EQ(options.faults, VirtualUnitFaults{});
    ASSERT_TRUE(parseVirtualUnitOptions("noanswer=ATI,noanswer=?,charge=AT+STATS", options));
    EXPECT_EQ(options.faults.noAnswer, (Prefixes{"ATI", "?"}));
    EXPECT_EQ(options.faults.chargeBattery, Prefixes{"AT+STATS"});
    // A prefix may itself end in "=".
    ASSERT_TRUE(parseVirtualUnitOptions("error=AT+IP=", options));
    EXPECT_EQ(options.faults.refuse, Prefixes{"AT+IP="});
}

TEST(VirtualUnitOptionsParse, BadSyntaxIsReportedAndChangesNothing) {
    for (const char* bad : {"bogus", "bogus=1", "slow", "slow=", "slow=-1", "slow=1s", "version=256", "flood=x",
                            "identity=3", "restart=x", "unplug-after=-2", "noanswer=", "noanswer=ATI||AT", "ATI,,slow=1",
                            "slow=1,", "charge="}) {
        VirtualUnitOptions options;
        options.faults.slowMs = 7;
        std::string error;
        EXPECT_FALSE(parseVirtualUnitOptions(bad, options, &error)) << bad;
        EXPECT_NE(error.find("bad virtual unit option"), std::string::npos) << bad;
        EXPECT_EQ(options.faults.slowMs, 7u) << bad;
        EXPECT_TRUE(options.faults.refuse.empty()) << bad;
    }
}

}  // namespace
}  // namespace tarvolink::link
