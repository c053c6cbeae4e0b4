/*
 * Tests parseStartOptions, which fills a StartOptions from the program's argument list: link
 * options such as --virtual-unit=FAULTS, a single script file, and hooks such as --debug,
 * --section, --screenshot=FILE,MS, --simulate-sms and --breakpoint. A second parse shows that
 * after "--" each argument is taken as a file. The refusal test checks that each rejected list
 * yields a non-empty, one-line error.
 */
#include "apps/TarvolinkControl/workbench_start.h"

#include <gtest/gtest.h>

namespace tarvolink::control {
namespace {

TEST(WorkbenchStartOptions, ReadsLinkOptionsScriptAndHooks)
{
    StartOptions o;
    std::string error;
    ASSERT_TRUE(parseStartOptions({"--virtual-unit=slow=20", "script.txt", "--debug", "--section=TIMER",
                                   "--screenshot=out.png,2500", "--simulate-sms=trips", "--breakpoint=12"},
                                  o, error))
        << error;
    EXPECT_TRUE(o.link.virtualUnit);
    EXPECT_EQ(o.link.faults, "slow=20");
    EXPECT_EQ(o.scriptFile, "script.txt");
    EXPECT_TRUE(o.startDebugging);
    EXPECT_EQ(o.section, "TIMER");
    // The screenshot value is split at the comma into a file name and a delay in milliseconds.
    EXPECT_EQ(o.screenshot, "out.png");
    EXPECT_EQ(o.screenshotDelayMs, 2500);
    EXPECT_EQ(o.simulateSms, "trips");
    EXPECT_EQ(o.breakpointLine, 12);

    StartOptions dash;
    ASSERT_TRUE(parseStartOptions({"--", "--debug"}, dash, error));
    EXPECT_EQ(dash.scriptFile, "--debug");  // after "--" every argument is a file
    EXPECT_FALSE(dash.startDebugging);
}

TEST(WorkbenchStartOptions, RefusesWhatItDoesNotKnow)
{
    // Each list fails for its own reason: an unknown option, a second script file, a delay that is
    // not a number, the link option given twice, breakpoint line zero, and text trailing the
    // number.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--unknown"},
                                               {"a.txt", "b.txt"},
                                               {"--screenshot=x.png,soon"},
                                               {"--virtual-unit", "--virtual-unit"},
                                               {"--breakpoint=0"},
                                               {"--breakpoint=12x"}}) {
        StartOptions o;
        std::string error;
        // args[0] differs from case to case, so it is enough to label a failing case.
        EXPECT_FALSE(parseStartOptions(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace tarvolink::control
