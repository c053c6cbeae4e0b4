// Recognising the console's replies, the identity replies and the terminal's
// masked view of the APN password.

#include <gtest/gtest.h>

#include <string>

#include "console/core/console_lines.h"
#include "console/core/utf8.h"

namespace tarvolink::console {
namespace {

// Classification goes by an exact, case-sensitive prefix. "+stats,1" and " +STATS,1" are Other,
// and "+STATS" without its comma is Other even though "+STATS,1,2" is Stats.
TEST(ConsoleLines, PrefixDecides)
{
    // An empty line is Rejected, and so is a line whose first byte is NUL even when "+STATS,"
    // follows it.
    const struct {
        std::string line;
        ConsoleLine kind;
    } cases[] = {
        {"+INFO:Version:3.05", ConsoleLine::Info},
        {"+INFO:Other", ConsoleLine::Info},
        {"+STATS,1,2", ConsoleLine::Stats},
        {"+STATS", ConsoleLine::Other},
        {"+IO,1", ConsoleLine::Io},
        {"+IP,host,80,0", ConsoleLine::Ip},
        {"+TRACK,1,2,3,4,5", ConsoleLine::Track},
        {"+LOWPOWER,1", ConsoleLine::LowPower},
        {"+USSD,*100#,24,", ConsoleLine::Ussd},
        {"+GPRS,internet,,", ConsoleLine::Gprs},
        {"+TRIPS,0,07/12/26", ConsoleLine::Trips},
        {"+IGNITION,1", ConsoleLine::Ignition},
        {"~12:00:00 GPS", ConsoleLine::Tilde},
        {"+stats,1", ConsoleLine::Other},
        {"hello", ConsoleLine::Other},
        {" +STATS,1", ConsoleLine::Other},  // a blank is no control byte
        {"\x1b[0m", ConsoleLine::Rejected},
        {"\xc3\xa9t\xc3\xa9", ConsoleLine::Rejected},  // bytes from 128 count as below 32
        {"", ConsoleLine::Rejected},
        {std::string("\0+STATS,", 8), ConsoleLine::Rejected},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyConsoleLine(c.line), c.kind) << c.line;
}

// parseInfo reads "+INFO:<key>:<value>" with the key matched case-sensitively. Only Version and ID
// are known, and any other key, including "version", gives None. An empty value is still a Version
// reply with empty text.
TEST(ConsoleLines, IdentityReplies)
{
    InfoReply r = parseInfo("+INFO:Version:3.05");
    EXPECT_EQ(r.kind, InfoKind::Version);
    EXPECT_EQ(r.text, "3.05");
    r = parseInfo("+INFO:ID:358811047623914");
    EXPECT_EQ(r.kind, InfoKind::Id);
    EXPECT_EQ(r.text, "358811047623914");
    r = parseInfo("+INFO:Version:");
    EXPECT_EQ(r.kind, InfoKind::Version);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(parseInfo("+INFO:Serial:1").kind, InfoKind::None);
    EXPECT_EQ(parseInfo("+INFO:version:3").kind, InfoKind::None);
}

// kQueryAll holds eleven commands, starting with ATI then AT+STATS and ending with AT+IGNITION?.
// Adding or reordering a command means updating these checks.
TEST(ConsoleLines, FullQueryOrder)
{
    ASSERT_EQ(kQueryAll.size(), 11U);
    EXPECT_EQ(kQueryAll.front(), "ATI");
    EXPECT_EQ(kQueryAll[1], "AT+STATS");
    EXPECT_EQ(kQueryAll.back(), "AT+IGNITION?");
}

// The password is everything after the second comma of an AT+GPRS= command (in either letter case,
// with or without a leading "->") or of a +GPRS reply. It always becomes eight asterisks, so
// "s3cret" and "pa,ss" look the same and the whole comma-containing password is hidden. An empty
// password, a line with fewer fields and other commands are left unchanged.
TEST(ConsoleLines, PasswordIsMaskedInCommandsAndReplies)
{
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"AT+GPRS=internet,user,s3cret", "AT+GPRS=internet,user,********"},
        {"->AT+GPRS=internet,user,s3cret", "->AT+GPRS=internet,user,********"},
        {"at+gprs=internet,user,s3cret", "at+gprs=internet,user,********"},
        {"+GPRS,internet,user,s3cret", "+GPRS,internet,user,********"},
        {"+GPRS,internet,user,pa,ss", "+GPRS,internet,user,********"},
        {"AT+GPRS=internet,,", "AT+GPRS=internet,,"},
        {"+GPRS,internet,,", "+GPRS,internet,,"},
        {"+GPRS,internet", "+GPRS,internet"},
        {"AT+GPRS?", "AT+GPRS?"},
        {"AT+USSD=*100#,24", "AT+USSD=*100#,24"},
        {"+STATS,1,2,3", "+STATS,1,2,3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maskForDisplay(c.line), c.shown) << c.line;
}

// validUtf8 puts U+FFFD (EF BF BD) in place of bad input. An overlong form, a surrogate or a value
// above U+10FFFF gets one replacement per byte, as the expected outputs count: 2, 3 and 4.
TEST(Utf8, RepairsWhatIsNoUtf8)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "plain"},
        {"Töö ☕ 𝄞", "Töö ☕ 𝄞"},
        {"\xff", "\xEF\xBF\xBD"},
        {"a\xc3", "a\xEF\xBF\xBD"},                                                // cut sequence
        {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong "/"
        {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
        {"\xf4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validUtf8(c.in), c.out);
        // A string must count as valid exactly when repairing it leaves it unchanged, which ties
        // the checker to the repairer.
        EXPECT_EQ(isValidUtf8(c.in), c.in == c.out);
    }
}

}  // namespace
}  // namespace tarvolink::console
