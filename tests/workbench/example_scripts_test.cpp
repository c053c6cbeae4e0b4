// The example scripts run in the simulation as their comments say.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/system_variables.h"
#include "workbench/core/script_file.h"
#include "workbench/core/script_session.h"
#include "workbench/core/simulated_inputs.h"
#include "workbench/core/simulation.h"

namespace tarvolink::workbench {
namespace {

class LineHost : public SessionHost {
public:
    void appendDebugLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// Drives a session the way the window's timers do: the 10 ms interval tick,
// the 50 ms millisecond count and the 800 ms refresh, in simulated time.
class SimulatedRun {
public:
    explicit SimulatedRun(const char* example)
    {
        OpenResult read = openDocument(std::string(TARVOLINK_EXAMPLES_DIR) + "/" + example);
        EXPECT_EQ(read.outcome, OpenOutcome::Opened) << example;
        session.setSections(std::move(read.sections));
        EXPECT_TRUE(session.startProgram()) << example;
    }

    void runFor(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            now += 10;
            if (now % 50 == 0)
                simulation.addMilliseconds(50);
            if (now % 800 == 0)
                refresh.tick(session.variables(), {}, [](int, int hi) { return hi; });
            ASSERT_EQ(simulation.intervalTick(), RunOutcome::Succeeded);
        }
    }

    LineHost host;
    ScriptSession session{host};
    Simulation simulation{session};
    RefreshState refresh;
    int64_t now = 0;
};

TEST(ExampleScripts, TripLoggerReportsTheDistanceOfASimulatedTrip)
{
    SimulatedRun run("trip_logger.txt");
    run.runFor(2000);
    run.refresh.startTrip(run.session.variables());
    run.runFor(30000);
    const float driven = run.session.variables().number(engine::TRIP_DISTANCE);
    ASSERT_GT(driven, 0.0f);
    run.refresh.stopTrip(run.session.variables());
    run.runFor(3000);

    std::vector<std::string> reports;
    for (const std::string& line : run.host.lines)
        if (line.starts_with("SMS to: 0820000000, Trip 1: "))
            reports.push_back(line);
    ASSERT_EQ(reports.size(), 1u);
    const std::string& report = reports.front();
    const double km = std::strtod(report.c_str() + report.find("Trip 1: ") + 8, nullptr);
    EXPECT_GT(km, 0.0) << report;
    EXPECT_NEAR(km, driven / 1000.0, 0.0005) << report;  // the last distance read during the trip
}

}  // namespace
}  // namespace tarvolink::workbench
