/*
 * Tests the reply-line helpers against tables of inputs. replyField splits a line at commas and
 * strips at most one surrounding quote pair from a field. replyInt reads a field as a decimal or
 * 0x-hex 32-bit number and reports Number, Empty or Failure. replyFieldEnd gives the offset just
 * past the nth comma, and classifyReply sorts a line by its leading prefix. Each table is looped
 * with EXPECT_EQ, and the failure message prints the input.
 */
#include "devicelink/core/line_dispatch.h"
#include "devicelink/core/reply_fields.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace tarvolink::link {
namespace {

using namespace std::string_literals;

struct FieldCase {
    std::string line;
    int n;
    std::string expected;
};

TEST(ReplyField, Table)
{
    // Quotes are not tracked while splitting, so commas inside them still split. Stripping removes
    // one leading and one trailing quote: "\"\"a\"\"" becomes "\"a\"". A lone quote is kept as it
    // is.
    const FieldCase cases[] = {
        {R"(+X,"abc",12)", 0, "+X"},
        {R"(+X,"abc",12)", 1, "abc"},
        {R"(+X,"abc",12)", 2, "12"},
        {R"(+X,"abc",12)", 3, ""},
        {"+Y", 1, ""},
        {"+Y", -1, ""},
        {R"("a")", 0, "a"},
        {R"(")", 0, R"(")"},  // a lone quote stays
        {R"("")", 0, ""},
        {R"("a)", 0, "a"},
        {R"(a")", 0, "a"},
        {R"(""a"")", 0, R"("a")"},  // one pair only
        // Commas inside quotes still split.
        {R"(+N,"a,b",c)", 1, "a"},
        {R"(+N,"a,b",c)", 2, "b"},
        {R"(+N,"a,b",c)", 3, "c"},
        {"a,,b", 1, ""},
        {"a,b,", 2, ""},
        // CR and NUL end the line; LF only ends a field.
        {"a,b\rc,d", 1, "b"},
        {"a,b\rc,d", 2, ""},
        {"a\0,b"s, 1, ""},
        {"a,b\nc,d", 1, "b"},
        {"a,b\nc,d", 2, "d"},
        {" +S, x ", 1, " x "},
    };
    // The streamed message shows the line and n, so a failing row can be found in the table.
    for (const FieldCase& c : cases)
        EXPECT_EQ(replyField(c.line, c.n), c.expected) << "line «" << c.line << "» n=" << c.n;
}

struct IntCase {
    std::string field;  // placed as field 1 of "+X,<field>"
    ReplyInt outcome;
    int32_t value;  // expected value; kUntouched when it must stay
};

// Seeds the output before each call, so a Failure that leaves the value alone can be told from
// Empty, which writes 0.
constexpr int32_t kUntouched = 777;

TEST(ReplyInt, Table)
{
    // Leading non-digits are skipped ("v6" gives 6), and reading stops at the first non-digit
    // ("42abc", "12.5"). A sign after digits fails ("1-2"). 0xFFFFFFFF fits in 32 bits and wraps
    // to -1, but a ninth hex digit or a decimal outside int32 fails. A field with no digits is
    // Empty.
    const IntCase cases[] = {
        {" 42", ReplyInt::Number, 42},
        {"42abc", ReplyInt::Number, 42},
        {"42 ", ReplyInt::Number, 42},
        {"12.5", ReplyInt::Number, 12},
        {"007", ReplyInt::Number, 7},
        {"-17", ReplyInt::Number, -17},
        {"v6", ReplyInt::Number, 6},
        {"+5", ReplyInt::Number, 5},
        {R"("12")", ReplyInt::Number, 12},
        {"0x1F", ReplyInt::Number, 31},
        {"0X1f", ReplyInt::Number, 31},
        {"0x1Fg", ReplyInt::Number, 31},
        {"0xFFFFFFFF", ReplyInt::Number, -1},
        {"2147483647", ReplyInt::Number, INT32_MAX},
        {"-2147483648", ReplyInt::Number, INT32_MIN},
        {"1e5", ReplyInt::Number, 1},  // no hex letters without 0x
        {"", ReplyInt::Empty, 0},
        {"abc", ReplyInt::Empty, 0},
        {" ", ReplyInt::Empty, 0},
        {"0x", ReplyInt::Failure, kUntouched},
        {"0X", ReplyInt::Failure, kUntouched},
        {"0xZ", ReplyInt::Failure, kUntouched},
        {"0x 1", ReplyInt::Failure, kUntouched},
        {"0x-5", ReplyInt::Failure, kUntouched},
        {"0x100000000", ReplyInt::Failure, kUntouched},
        {"1-2", ReplyInt::Failure, kUntouched},
        {"-", ReplyInt::Failure, kUntouched},
        {"--5", ReplyInt::Failure, kUntouched},
        {"2147483648", ReplyInt::Failure, kUntouched},
        {"-2147483649", ReplyInt::Failure, kUntouched},
    };
    for (const IntCase& c : cases) {
        // Reset every row, so one row's write cannot hide another row's untouched value.
        int32_t value = kUntouched;
        EXPECT_EQ(replyInt("+X," + c.field, 1, value), c.outcome) << "field «" << c.field << "»";
        EXPECT_EQ(value, c.value) << "field «" << c.field << "»";
    }
}

// Asking for a field past the end, or past a CR, fails and leaves the value alone. In an empty
// line, field 0 exists but holds nothing, so the result is Empty and the value becomes 0.
TEST(ReplyInt, MissingFieldFailsAndLeavesValue)
{
    int32_t value = kUntouched;
    EXPECT_EQ(replyInt("+X,1", 2, value), ReplyInt::Failure);
    EXPECT_EQ(replyInt("+X,1\r,5", 2, value), ReplyInt::Failure);
    EXPECT_EQ(replyInt("", 1, value), ReplyInt::Failure);
    EXPECT_EQ(value, kUntouched);
    EXPECT_EQ(replyInt("", 0, value), ReplyInt::Empty);
    EXPECT_EQ(value, 0);
}

// In "+TRIPS,1,2,rest,with,commas" the commas sit at 6, 10 and 20, giving 7, 11 and 21. Asking
// past the last comma, for n of 0 or below, or for a comma after a CR gives 0.
TEST(ReplyFieldEnd, PositionOfNthComma)
{
    const std::string trip = "+TRIPS,1,2,rest,with,commas";
    EXPECT_EQ(replyFieldEnd(trip, 1), 7);
    EXPECT_EQ(replyFieldEnd(trip, 3), 11);
    EXPECT_EQ(trip.substr(static_cast<size_t>(replyFieldEnd(trip, 3))), "rest,with,commas");
    EXPECT_EQ(replyFieldEnd(trip, 5), 21);
    EXPECT_EQ(replyFieldEnd(trip, 6), 0);
    EXPECT_EQ(replyFieldEnd(trip, 0), 0);
    EXPECT_EQ(replyFieldEnd(trip, -2), 0);
    EXPECT_EQ(replyFieldEnd(",", 1), 1);
    EXPECT_EQ(replyFieldEnd("a\r,b", 1), 0);
}

// Matching is case-sensitive and by prefix, so "OKAY" and even "OK ERROR" are Ok. The longer
// "ERROR CHARGE BATTERY" wins over plain "ERROR", while "ERROR CHARGE BATTER" falls back to Error.
TEST(ClassifyReply, PrefixesInOrder)
{
    const std::pair<std::string, ReplyKind> cases[] = {
        {"OK", ReplyKind::Ok},
        {"OKAY", ReplyKind::Ok},
        {"OK ERROR", ReplyKind::Ok},
        {"ERROR CHARGE BATTERY", ReplyKind::ErrorChargeBattery},
        {"ERROR CHARGE BATTERY now", ReplyKind::ErrorChargeBattery},
        {"ERROR CHARGE BATTER", ReplyKind::Error},
        {"ERROR", ReplyKind::Error},
        {"ERRORS", ReplyKind::Error},
        {"ERROR: 5", ReplyKind::Error},
        {"O", ReplyKind::Other},
        {"ok", ReplyKind::Other},
        {"Error", ReplyKind::Other},
        {"ERRO", ReplyKind::Other},
        {"+STATS,1,2", ReplyKind::Other},
        {"~DEBUG", ReplyKind::Other},
        {"", ReplyKind::Other},
    };
    for (const auto& [line, kind] : cases)
        EXPECT_EQ(classifyReply(line), kind) << "«" << line << "»";
}

}  // namespace
}  // namespace tarvolink::link
