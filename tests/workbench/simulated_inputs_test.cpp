/*
 * Checks the pure helpers behind the Simulate panel. applySliders writes slider positions into a
 * VariableStore, and sliderValueText turns them into labels. tripSpeedStep and RefreshState::tick
 * drive the clock and a simulated trip through an injected random draw, which keeps the speeds
 * predictable. The script-metrics functions measure section texts against the unit's byte budget
 * and its per-section limit.
 */
#include "workbench/core/simulated_inputs.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/system_variables.h"
#include "workbench/core/script_metrics.h"

namespace tarvolink::workbench {
namespace {

// Position 0 sets each input to the top of its range: 4.2 V battery, 32 V supply and IO1, and 1 on
// IO3. Moving the slider brings the value down, so IO1 at position 12 reads 32 - 12 = 20.
TEST(SimulatedInputs, SlidersFeedTheVoltages)
{
    engine::VariableStore store;
    applySliders(store, {0, 0, 0, 0, 0});
    EXPECT_FLOAT_EQ(store.number(engine::VOLT_BATT), 4.2f);
    EXPECT_EQ(store.number(engine::VOLT_SUPPLY), 32.0f);
    EXPECT_EQ(store.number(engine::IO1), 32.0f);
    EXPECT_EQ(store.number(engine::IO3), 1.0f);
    applySliders(store, {42, 32, 12, 32, 1});
    EXPECT_EQ(store.number(engine::VOLT_BATT), 0.0f);
    EXPECT_EQ(store.number(engine::VOLT_SUPPLY), 0.0f);
    EXPECT_EQ(store.number(engine::IO1), 20.0f);
    EXPECT_EQ(store.number(engine::IO2), 0.0f);
    EXPECT_EQ(store.number(engine::IO3), 0.0f);
}

// Each speed band asks the draw for its own range of speed change. Speeds up to 15 step within
// 0..4, up to 40 within -15..24, up to 100 within -10..19, and faster within -5..4. The listed
// edges 15, 40 and 100 stay in the lower band.
TEST(SimulatedInputs, SpeedStepRangesByBand)
{
    struct Case {
        float speed;
        int lo, hi;
    };
    for (const Case& c : {Case{0, 0, 4}, Case{15, 0, 4}, Case{15.5f, -15, 24}, Case{40, -15, 24}, Case{41, -10, 19},
                          Case{100, -10, 19}, Case{100.5f, -5, 4}}) {
        std::pair<int, int> asked{};
        (void)tripSpeedStep(c.speed, [&](int lo, int hi) {
            asked = {lo, hi};
            return lo;
        });
        EXPECT_EQ(asked, std::make_pair(c.lo, c.hi)) << c.speed;
    }
}

// Labels use the separator they are given. The battery drops 0.1 V per step, so position 5 shows
// 4.2 - 0.5 = 3.7. IO3 shows only 3.3 V or 0 V, and movement runs from 2.02 G at position 0 down
// to 0.02 G at kShakeMax.
TEST(SimulatedInputs, SliderLabelsShowWhatTheSliderFeedsIn)
{
    struct Case {
        SliderInput input;
        int position;
        const char* separator;
        const char* text;
    };
    for (const Case& c : {
             Case{SliderInput::Battery, 0, ".", "4.2 V"},
             Case{SliderInput::Battery, 5, ",", "3,7 V"},
             Case{SliderInput::Battery, kBatteryMax, ".", "0.0 V"},
             Case{SliderInput::Supply, 20, ".", "12 V"},
             Case{SliderInput::Io2, 99, ".", "0 V"},
             Case{SliderInput::Io3, 0, ",", "3,3 V"},
             Case{SliderInput::Io3, 1, ".", "0 V"},
             Case{SliderInput::Movement, 0, ".", "2.02 G"},
             Case{SliderInput::Movement, kShakeMax, ".", "0.02 G"},
         })
        EXPECT_EQ(sliderValueText(c.input, c.position, c.separator), c.text) << c.position;
}

// The draw always returns the top of its range. Speed rises 4 per tick while under 15 (4, 8, 12,
// 16); at 16 the band's top of 24 gives 40. Each tick adds its own whole metres: 8, 12, 16 and 40
// km/h give 2, 3, 4 and 11, which is why the sum is 21 rather than the 22 of the unrounded total.
TEST(SimulatedInputs, RefreshCountsSecondsAndDrivesTheTrip)
{
    engine::VariableStore store;
    RefreshState state;
    const UniformInt highest = [](int, int hi) { return hi; };
    for (int i = 0; i < 5; ++i)
        state.tick(store, {}, highest);
    // SECONDS_SINCE_STARTUP advances on every second tick, so five ticks count 2.
    EXPECT_EQ(store.number(engine::SECONDS_SINCE_STARTUP), 2.0f);  // every second tick
    EXPECT_EQ(store.number(engine::GPS_SPEED), 0.0f);              // trip off

    state.startTrip(store);
    state.tick(store, {}, highest);  // 0 -> 4 km/h: 4000/3600 = 1.11 m
    EXPECT_EQ(store.number(engine::GPS_SPEED), 4.0f);
    EXPECT_EQ(store.number(engine::TRIP_DISTANCE), 1.0f);
    for (int i = 0; i < 4; ++i)
        state.tick(store, {}, highest);  // 8, 12, 16, then 16 + 24 = 40
    EXPECT_EQ(store.number(engine::GPS_SPEED), 40.0f);
    EXPECT_EQ(store.number(engine::TRIP_DISTANCE), 1.0f + 2 + 3 + 4 + 11);

    // Once the script sets TRIP_STATUS to 0, ticks leave the speed where it was.
    store.setNumber(engine::TRIP_STATUS, 0);  // the script pauses the trip
    state.tick(store, {}, highest);
    EXPECT_EQ(store.number(engine::GPS_SPEED), 40.0f);

    // stopTrip clears the distance and the trip flag but keeps the last speed.
    state.stopTrip(store);
    EXPECT_EQ(store.number(engine::TRIP_DISTANCE), 0.0f);
    EXPECT_EQ(store.number(engine::GPS_SPEED), 40.0f);
    EXPECT_FALSE(state.tripOn());
}

// Seven empty sections need 7 bytes, one NUL each, so any section with code must need more. The
// budget of 16384 is inclusive: exactly 16384 fits and 16385 does not.
TEST(ScriptMetrics, ByteBudgetCountsMinimisedSectionsAndTheirNuls)
{
    SectionTexts empty;
    EXPECT_EQ(imageBytesNeeded(empty), 7u);
    SectionTexts script;
    script[0] = "// comment\r\nCOUNT = 1\r\n";
    script[1] = "COUNT = COUNT + 1";
    // "#3C=1" and "#3C=#3C+1" once the blanks go.
    EXPECT_GT(imageBytesNeeded(script), 7u);
    EXPECT_EQ(byteBudgetText(623), "623 / 16384");
    EXPECT_FALSE(overBudget(16384));
    EXPECT_TRUE(overBudget(16385));
}

// A section of exactly kSectionTextLimit characters is allowed; only one character more gets a
// section named.
TEST(ScriptMetrics, OverlongSectionsAreNamed)
{
    SectionTexts sections;
    sections[1] = std::string(kSectionTextLimit, 'a');
    sections[4] = std::string(kSectionTextLimit + 1, 'a');
    EXPECT_EQ(overlongSections(sections), std::vector<int>{4});
}

}  // namespace
}  // namespace tarvolink::workbench
