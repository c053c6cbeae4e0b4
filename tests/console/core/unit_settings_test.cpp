// Settings replies into the boxes, and Save's commands out of them: the
// examples of the settings tab, and text that must not reach the unit.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/core/unit_settings.h"

namespace tarvolink::console {
namespace {

// This form saves without error. It has an empty username and stop time 3, which Save sends as the
// third track value.
SettingsForm filledForm()
{
    SettingsForm f;
    f.track = {21600, 30, 180, 10000, 20};
    f.stopTimeMinutes = "3";
    f.lowPower = true;
    f.ussd = "*100#";
    f.ussdInterval = "24";
    f.apn = "internet";
    f.apnUser = "";
    f.apnPassword = "pw";
    f.ignitionIndex = 1;
    return f;
}

TEST(SettingsReplies, Track)
{
    // Five integers after the tag, in order.
    const auto values = parseTrackReply("+TRACK,21600,30,180,10000,20");
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, (TrackValues{21600, 30, 180, 10000, 20}));
    // Seconds are shown as whole minutes truncated toward zero: 150 gives 2, -150 gives -2 and 59
    // gives 0.
    EXPECT_EQ(stopTimeMinutesText((*values)[2]), "3");
    EXPECT_EQ(stopTimeMinutesText(150), "2");
    EXPECT_EQ(stopTimeMinutesText(59), "0");
    EXPECT_EQ(stopTimeMinutesText(-150), "-2");

    // Fewer than five values, partial digits or an out-of-range value refuse the whole reply,
    // while letters or an empty value read as 0.
    EXPECT_FALSE(parseTrackReply("+TRACK,1,2,3,4"));      // value 5 missing
    EXPECT_FALSE(parseTrackReply("+TRACK,1,2,1-2,4,5"));  // no number
    EXPECT_FALSE(parseTrackReply("+TRACK,1,2,99999999999,4,5"));
    EXPECT_EQ(*parseTrackReply("+TRACK,1,abc,3,,5"), (TrackValues{1, 0, 3, 0, 5}));
}

TEST(SettingsReplies, LowPowerIgnitionAndGprs)
{
    // Any nonzero value means on. Letters read as 0, and a missing value gives no answer at all.
    EXPECT_EQ(parseLowPowerReply("+LOWPOWER,2"), true);
    EXPECT_EQ(parseLowPowerReply("+LOWPOWER,0"), false);
    EXPECT_EQ(parseLowPowerReply("+LOWPOWER,x"), false);
    EXPECT_EQ(parseLowPowerReply("+LOWPOWER"), std::nullopt);

    EXPECT_EQ(parseIgnitionReply("+IGNITION,2"), 2);
    // A value outside the accepted range, such as 5 or -3, becomes -1, and a missing value gives
    // no answer.
    EXPECT_EQ(parseIgnitionReply("+IGNITION,5"), -1);
    EXPECT_EQ(parseIgnitionReply("+IGNITION,-3"), -1);
    EXPECT_EQ(parseIgnitionReply("+IGNITION"), std::nullopt);

    // Quotes around the APN are dropped, and missing fields read empty.
    const GprsReply g = parseGprsReply("+GPRS,\"internet\",user,pw");
    EXPECT_EQ(g.apn, "internet");
    EXPECT_EQ(g.user, "user");
    EXPECT_EQ(g.password, "pw");
    EXPECT_EQ(parseGprsReply("+GPRS").apn, "");
}

TEST(SettingsReplies, UssdWithAndWithoutReceivedText)
{
    auto r = parseUssdReply("+USSD,*100#,24,1412261530Balance: R12.50, valid 30 days");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ussd, "*100#");
    EXPECT_EQ(r->intervalHours, 24);
    // The first ten characters after the third comma become the date: 1412261530 gives 14/12/2026
    // 15:30. The rest of the line is kept whole, commas included.
    EXPECT_EQ(r->caption, "USSD received on: 14/12/2026 15:30");
    EXPECT_EQ(r->received, "Balance: R12.50, valid 30 days");

    // An empty received part gives the plain caption.
    r = parseUssdReply("+USSD,*100#,12,");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->caption, "USSD received");
    EXPECT_EQ(r->received, "");

    r = parseUssdReply("+USSD,*100#,12,1412261530");  // ten characters: shown as they are
    ASSERT_TRUE(r);
    EXPECT_EQ(r->caption, "USSD received");
    EXPECT_EQ(r->received, "1412261530");

    r = parseUssdReply("+USSD,*100#,12");  // no third comma: nothing received
    ASSERT_TRUE(r);
    EXPECT_EQ(r->caption, "USSD received");
    EXPECT_EQ(r->received, "");

    // A missing or non-numeric interval refuses the reply.
    EXPECT_FALSE(parseUssdReply("+USSD,*100#"));
    EXPECT_FALSE(parseUssdReply("+USSD,*100#,1-2,"));
}

TEST(SaveCommands, SendsTheWholeSetThenAsksAgain)
{
    std::vector<std::string> commands;
    SettingsError error;
    // error.message is printed only when building fails.
    ASSERT_TRUE(buildSaveCommands(filledForm(), commands, error)) << error.message;
    // Five writes go first, then five queries in a different order, starting with LOWPOWER. The
    // empty username leaves an empty slot between the commas.
    const std::vector<std::string> expected = {
        "AT+TRACK=21600,30,180,10000,20",
        "AT+LOWPOWER=1",
        "AT+USSD=*100#,24",
        "AT+GPRS=internet,,pw",
        "AT+IGNITION=1",
        "AT+LOWPOWER?",
        "AT+TRACK?",
        "AT+USSD?",
        "AT+GPRS?",
        "AT+IGNITION?",
    };
    EXPECT_EQ(commands, expected);

    SettingsForm f = filledForm();
    f.track = {};
    // A leading space is accepted and 2 minutes becomes 120 seconds. An empty track sends zeros,
    // and ignition -1 is passed on unchanged.
    f.stopTimeMinutes = " 2";
    f.lowPower = false;
    f.ignitionIndex = -1;
    ASSERT_TRUE(buildSaveCommands(f, commands, error));
    EXPECT_EQ(commands[0], "AT+TRACK=0,0,120,0,0");
    EXPECT_EQ(commands[1], "AT+LOWPOWER=0");
    EXPECT_EQ(commands[4], "AT+IGNITION=-1");
}

TEST(SaveCommands, RefusesBeforeSendingAnything)
{
    const struct {
        const char* name;
        void (*change)(SettingsForm&);
        const char* mentions;
    } cases[] = {
        {"empty stop time", [](SettingsForm& f) { f.stopTimeMinutes = ""; }, "is not a valid integer value"},
        {"stop time with letters", [](SettingsForm& f) { f.stopTimeMinutes = "5 min"; }, "'5 min' is not a valid"},
        {"stop time too long", [](SettingsForm& f) { f.stopTimeMinutes = "99999999"; }, "too long"},
        {"comma in APN", [](SettingsForm& f) { f.apn = "internet,evil"; }, "\"GPRS APN\""},
        {"quote in user", [](SettingsForm& f) { f.apnUser = "a\"b"; }, "\"Username\""},
        {"line break in password", [](SettingsForm& f) { f.apnPassword = "pw\r\nAT+FACTORY"; }, "\"Password\""},
        {"LF in USSD", [](SettingsForm& f) { f.ussd = "*100#\nAT+RESET"; }, "\"Airtime USSD String\""},
        {"comma in interval", [](SettingsForm& f) { f.ussdInterval = "24,1"; }, "\"Query Interval (hours)\""},
        {"NUL in APN", [](SettingsForm& f) { f.apn = std::string("in\0x", 4); }, "\"GPRS APN\""},
    };
    for (const auto& c : cases) {
        SettingsForm f = filledForm();
        c.change(f);
        // The leftover entry shows that a refused save clears the list rather than only adding
        // nothing to it.
        std::vector<std::string> commands{"left over"};
        SettingsError error;
        EXPECT_FALSE(buildSaveCommands(f, commands, error)) << c.name;
        EXPECT_TRUE(commands.empty()) << c.name;
        // Each message names the form's label for the bad box, or quotes the stop-time text.
        EXPECT_NE(error.message.find(c.mentions), std::string::npos) << c.name << ": " << error.message;
        // Even a password containing a command text is never copied into the message.
        EXPECT_EQ(error.message.find("AT+FACTORY"), std::string::npos) << "the password stays out of the message";
    }
}

TEST(RefusedSettings, EachSaveCommandNamesItsSetting)
{
    const struct {
        const char* command;
        std::optional<SettingKind> kind;
    } cases[] = {
        {"AT+TRACK=21600,30,600,10000,20", SettingKind::StationaryTime},
        {"at+track=1,2,3,4,5", SettingKind::StationaryTime},
        {"AT+LOWPOWER=0", SettingKind::LowPower},
        {"AT+USSD=*100#,24", SettingKind::Airtime},
        {"AT+GPRS=internet,,", SettingKind::Gprs},
        {"AT+IGNITION=-1", SettingKind::Ignition},
        {"AT+IP=track.tarvolink.net,80,0", SettingKind::TrackingServer},
        {"AT+TRACK?", std::nullopt},
        {"AT+TRACK", std::nullopt},
        {"AT+STATS", std::nullopt},
        {"AT+RESET", std::nullopt},
        {"", std::nullopt},
    };
    // Only a write with '=' names a setting, and case is ignored. Queries, bare commands, other
    // commands and empty text name none.
    for (const auto& c : cases)
        EXPECT_EQ(settingWrittenBy(c.command), c.kind) << c.command;

    // Every command Save sends that writes a setting is one of them.
    std::vector<std::string> commands;
    SettingsError error;
    ASSERT_TRUE(buildSaveCommands(filledForm(), commands, error));
    int writers = 0;
    for (const std::string& command : commands)
        writers += settingWrittenBy(command) ? 1 : 0;
    // Five of Save's ten commands are writes, one for each setting.
    EXPECT_EQ(writers, 5);
}

TEST(RefusedSettings, MessageNamesTheBoxes)
{
    // An empty list gives an empty message whatever the flag.
    EXPECT_EQ(refusedSettingsMessage({}, true), "");
    EXPECT_EQ(refusedSettingsMessage({SettingKind::StationaryTime}, false),
              "The unit refused the setting \"Time stationary before ending trip\".");
    EXPECT_EQ(refusedSettingsMessage({SettingKind::LowPower, SettingKind::Gprs}, false),
              "The unit refused the settings \"Enable Low power mode\" and \"GPRS APN / Username / Password\".");
    // One setting uses "setting", two are joined by "and", and three use commas before the final
    // "and".
    EXPECT_EQ(refusedSettingsMessage({SettingKind::Airtime, SettingKind::Gprs, SettingKind::Ignition}, false),
              "The unit refused the settings \"Airtime USSD String / Query Interval\", "
              "\"GPRS APN / Username / Password\" and \"Ignition detection\".");
    const std::string typed = refusedSettingsMessage({SettingKind::StationaryTime}, true);
    // With the flag set, more text follows after a newline.
    EXPECT_TRUE(typed.starts_with("The unit refused the setting \"Time stationary before ending trip\".\n")) << typed;
}

TEST(DefaultConfiguration, HostIsASetting)
{
    std::vector<TimedCommand> commands;
    SettingsError error;
    DefaultConfiguration config;
    config.trackingHost = "fleet.example.org";
    ASSERT_TRUE(buildDefaultCommands(config, commands, error));
    ASSERT_EQ(commands.size(), 4U);
    EXPECT_EQ(commands[0].command, "AT+IP=fleet.example.org,80,0");
    // Each command carries a wait in ms to keep after it is sent: 500 after the host and 1500
    // after ignition.
    EXPECT_EQ(commands[0].waitAfterMs, 500);
    // The default track command ends with a trailing comma.
    EXPECT_EQ(commands[1].command, "AT+TRACK=21600,30,180,10000,20,");
    EXPECT_EQ(commands[2].command, "AT+LOWPOWER=1");
    EXPECT_EQ(commands[3].command, "AT+IGNITION=1");
    EXPECT_EQ(commands[3].waitAfterMs, 1500);

    EXPECT_FALSE(DefaultConfiguration{}.trackingHost.empty());
    config.trackingHost = "evil,1,1\rAT+FACTORY";
    // A host containing a comma or a line break is refused, and no commands are left behind. An
    // empty host is refused too.
    EXPECT_FALSE(buildDefaultCommands(config, commands, error));
    EXPECT_TRUE(commands.empty());
    config.trackingHost = "";
    EXPECT_FALSE(buildDefaultCommands(config, commands, error));
}

}  // namespace
}  // namespace tarvolink::console
