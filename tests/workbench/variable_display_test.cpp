/*
 * Checks the helpers that fill and read the workbench's variable grids. formatValue and
 * readEditedValue round-trip through the grid's decimal separator, and slotAddress gives a slot's
 * two-digit hex address. systemVariableNote interprets a system slot from a VariableStore, and the
 * name table decides which user slots get rows.
 */
#include "workbench/core/variable_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/system_variables.h"

namespace tarvolink::workbench {
namespace {

// Values show at most three decimals with trailing zeros dropped. Halves round away from zero:
// ±0.0625 gives ±0.063. Anything that rounds to zero shows as "0", with no minus. Below 1E10 the
// float's exact integer is printed (9999999000 is stored as 9999998976). From 1E10 on, an exponent
// form appears with the float's exact digits, such as 1,500000051E10.
TEST(VariableDisplay, FormatsValues)
{
    struct Case {
        float value;
        const char* separator;
        const char* expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {
             Case{2.0f, ".", "2"},
             Case{2.5f, ".", "2.5"},
             Case{0.125f, ".", "0.125"},
             Case{-3.25f, ".", "-3.25"},
             Case{2.5f, ",", "2,5"},
             Case{0.1f, ".", "0.1"},
             Case{0.02f, ".", "0.02"},
             Case{1.0f / 3, ".", "0.333"},
             Case{2.0f / 3, ".", "0.667"},
             Case{0.0625f, ".", "0.063"},
             Case{-0.0625f, ".", "-0.063"},
             Case{0.0f, ".", "0"},
             Case{-0.0f, ".", "0"},
             Case{-0.0004f, ".", "0"},
             Case{0.0005f, ".", "0.001"},
             Case{100.0f, ".", "100"},
             Case{100.5f, ".", "100.5"},
             Case{1000.25f, ".", "1000.25"},
             Case{12345.678f, ".", "12345.678"},
             Case{16777216.0f, ".", "16777216"},
             Case{4.2f, ".", "4.2"},
             Case{9999999000.0f, ".", "9999998976"},
             Case{1e10f, ".", "1E10"},
             Case{-1.5e10f, ",", "-1,500000051E10"},
             Case{std::numeric_limits<float>::max(), ".", "3.402823466E38"},
             Case{inf, ".", "INF"},
             Case{-inf, ".", "-INF"},
             Case{std::nanf(""), ".", "NAN"},
         })
        EXPECT_EQ(formatValue(c.value, c.separator), c.expected) << c.value;
}

// A point is always read as the decimal mark, and a comma only when the grid uses commas. In a
// point grid "3,5" stops at the comma and reads 3. Text with no number stores 0 and counts as
// stored, while "1e39", beyond float range, is refused. Every shown value reads back as itself.
TEST(VariableDisplay, EditedValuesReadThePointAndTheGridSeparator)
{
    struct Case {
        const char* text;
        const char* separator;
        bool stored;
        float value;
    };
    for (const Case& c : {
             Case{"3.5", ".", true, 3.5f},
             Case{"3.5", ",", true, 3.5f},
             Case{"3,5", ",", true, 3.5f},
             Case{" -0,25", ",", true, -0.25f},
             Case{"1,5E3", ",", true, 1500.0f},
             Case{"3,5", ".", true, 3.0f},  // a comma is no decimal mark where the grid shows points
             Case{"abc", ",", true, 0.0f},
             Case{"1e39", ",", false, 0.0f},
         }) {
        float value = -99;
        EXPECT_EQ(readEditedValue(c.text, c.separator, value), c.stored) << c.text << " " << c.separator;
        if (c.stored) {
            EXPECT_EQ(value, c.value) << c.text << " " << c.separator;
        }
    }
    // What a grid shows reads back as the value shown.
    for (const float shown : {4.2f, -1.5e10f, 0.125f}) {
        float value = 0;
        ASSERT_TRUE(readEditedValue(formatValue(shown, ","), ",", value));
        EXPECT_FLOAT_EQ(value, shown);
    }
}

// Two upper-case hex digits, padded with zero.
TEST(VariableDisplay, SlotAddressIsTwoHexDigits)
{
    EXPECT_EQ(slotAddress(0), "00");
    EXPECT_EQ(slotAddress(10), "0A");
    EXPECT_EQ(slotAddress(60), "3C");
    EXPECT_EQ(slotAddress(254), "FE");
}

// Slots differ in how they treat fractions. Slot 0 notes any non-zero value, and slot 35 shows
// Driving for any non-zero value, even -1. Slots 13 and 48 truncate toward zero (1.9 is Green,
// -0.5 is Off, 6.9 is Saturday), while slot 5 needs an exact 1 or 2. Slot 33 is linear from -113
// dBm at 0 to -51 at 100, so 50 gives -82. Slots 1 and 59 have no note.
TEST(VariableDisplay, SystemNotes)
{
    struct Case {
        int slot;
        float value;
        const char* expected;
    };
    for (const Case& c : {
             Case{0, 0, ""},
             Case{0, 1, "Check Code!"},
             Case{0, 0.5f, "Check Code!"},
             Case{4, 1, "User controls LED"},
             Case{4, -1, ""},
             Case{5, 1, "GPS always on"},
             Case{5, 2, "GPS always off"},
             Case{5, 1.5f, ""},
             Case{6, 2, "GSM always off"},
             Case{7, 1, "Trip forced to start"},
             Case{7, 2, "Trip forced to stop"},
             Case{9, 1, "User GPRS connect"},
             Case{9, 2, ""},
             Case{13, 0, "Off"},
             Case{13, 1.9f, "Green"},
             Case{13, 2, "Red"},
             Case{13, 5, ""},
             Case{13, -0.5f, "Off"},
             Case{13, -1, ""},
             Case{24, 2, "2D Fix"},
             Case{24, 3, "3D Fix"},
             Case{24, 0, "No Fix"},
             Case{24, 2.5f, "No Fix"},
             Case{32, 0, "Off"},
             Case{32, 6, "Registered"},
             Case{32, 12, "incoming call"},
             Case{32, 13, ""},
             Case{33, 0, "-113 dBm"},
             Case{33, 100, "-51 dBm"},
             Case{33, 50, "-82 dBm"},
             Case{35, 0, "Stopped"},
             Case{35, 3, "Driving"},
             Case{35, -1, "Driving"},
             Case{37, 1, "Business trip"},
             Case{37, 0, "Private trip"},
             Case{48, 0, "Sunday"},
             Case{48, 6.9f, "Saturday"},
             Case{48, 7, ""},
             Case{49, 1, "Charging"},
             Case{49, 0, ""},
             Case{1, 5, ""},
             Case{59, 1, ""},
         }) {
        engine::VariableStore store;
        store.setNumber(c.slot, c.value);
        EXPECT_EQ(systemVariableNote(c.slot, store), c.expected) << "slot " << c.slot << " = " << c.value;
    }
}

// The note for slot 27 takes the lock from slot 26 and the count from slot 27, each truncated, so
// 3 and 8.7 show "3/8". A NaN lock shows 0, and a huge count shows as 9200000000000000000 without
// overflowing.
TEST(VariableDisplay, SatelliteNoteReadsLockAndSeen)
{
    engine::VariableStore store;
    store.setNumber(26, 3);     // GPS_LOCK
    store.setNumber(27, 8.7f);  // GPS_SAT
    EXPECT_EQ(systemVariableNote(27, store), "3/8 satellites");
    store.setNumber(26, std::numeric_limits<float>::quiet_NaN());
    store.setNumber(27, 1e30f);  // a unit can report anything: no overflow
    EXPECT_EQ(systemVariableNote(27, store), "0/9200000000000000000 satellites");
}

// System string slots 0 to 4 always have rows, and user rows appear only for names added. User
// numerics start at slot 60 and user strings at slot 5. clearUserNames resets both, so the next
// numeric name takes 60 again.
TEST(VariableDisplay, UserRowsFollowTheNamedSlots)
{
    VariableNameTable names;
    EXPECT_TRUE(namedUserNumericSlots(names).empty());
    EXPECT_EQ(namedSystemStringSlots(names), (std::vector<int>{0, 1, 2, 3, 4}));
    names.addNumeric("A");
    names.addNumeric("B");
    names.addNumeric("C");
    names.addString("S$");
    EXPECT_EQ(namedUserNumericSlots(names), (std::vector<int>{60, 61, 62}));
    EXPECT_EQ(namedUserStringSlots(names), (std::vector<int>{5}));
    names.clearUserNames();
    names.addNumeric("A");
    EXPECT_EQ(namedUserNumericSlots(names), (std::vector<int>{60}));
}

}  // namespace
}  // namespace tarvolink::workbench
