// Settings profiles: the text read back as written, odd files reported line
// by line, the unit's values, what changes and the commands for it, and the
// private file that holds a password.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "console/core/settings_profile.h"
#include "temp_folder.h"

namespace tarvolink::console {
namespace {

// What the virtual unit answers to kProfileQueries by default.
ProfileValues unitValues()
{
    // Each reply line goes through takeUnitReply into one set of values, as the unit's answers
    // would arrive.
    ProfileValues unit;
    for (const char* line :
         {"+TRACK,21600,30,180,10000,20", "+LOWPOWER,1", "+IGNITION,1", "+USSD,*100#,24,0112260800Balance 25.40 EUR",
          "+GPRS,internet,,", "+IP,track.example.com,80,0"})
        takeUnitReply(line, unit);
    return unit;
}

TEST(SettingsProfileTest, UnitRepliesGiveEveryKey)
{
    // Every key in kProfileKeys must be filled from these replies. The stationary minutes of "3"
    // come from the third +TRACK field, 180, read as seconds: 180 / 60 = 3. "+LOWPOWER,1" reads as
    // "yes", and the empty fields of "+GPRS,internet,," read as empty strings.
    const ProfileValues unit = unitValues();
    for (const ProfileKeyInfo& info : kProfileKeys)
        EXPECT_TRUE(valueOf(unit, info.key).has_value()) << info.name;
    EXPECT_EQ(valueOf(unit, ProfileKey::StationaryMinutes), "3");
    EXPECT_EQ(valueOf(unit, ProfileKey::LowPower), "yes");
    EXPECT_EQ(valueOf(unit, ProfileKey::Ussd), "*100#");
    EXPECT_EQ(valueOf(unit, ProfileKey::ApnPassword), "");
    EXPECT_EQ(valueOf(unit, ProfileKey::ServerPort), "80");
}

TEST(SettingsProfileTest, ReadWriteReadIsIdentity)
{
    const ProfileValues unit = unitValues();
    // A password, and a user with blanks at both ends, check that both survive writing and reading
    // back.
    ProfileValues withPassword = unit;
    valueOf(withPassword, ProfileKey::ApnPassword) = "s3cret";
    valueOf(withPassword, ProfileKey::ApnUser) = " padded ";
    struct Case {
        std::string text;
        bool sameBytes;  // mixed line ends are written as the first line's
    };
    // For cases marked sameBytes, writing what was read must give back the exact input. That
    // includes a byte order mark, CR LF ends, comments, unknown sections and lines that are no
    // setting.
    const Case cases[] = {
        {profileFromUnit(unit, false), true},
        {profileFromUnit(withPassword, true), true},
        {"", true},
        {"\n\n", true},
        {"[Unit]\r\nlow_power = no\r\n# note\r\nsmell = strong\r\n", true},
        {"\xEF\xBB\xBF[GPRS]\napn=web\nuser =\n[Mystery]\nx=1\nno equals sign here\n[broken\n", true},
        {"low_power=yes\nlow_power=no\n[Trip]\nstationary_minutes = ten", true},
        {"[trip]\r\nSTATIONARY_MINUTES = 7\nmixed line ends\r\n", false},
        // A last line without its line end keeps a CR of its own.
        {"9\r\n \r\r", true},
    };
    for (const Case& c : cases) {
        const SettingsProfile first = readSettingsProfile(c.text);
        const std::string written = writeSettingsProfile(first);
        if (c.sameBytes) {
            EXPECT_EQ(written, c.text);
        }
        // Every case, whatever its bytes, must read back into an equal profile.
        EXPECT_EQ(readSettingsProfile(written), first) << c.text;
    }
}

TEST(SettingsProfileTest, ProfileFromUnitReadsBackAsTheUnitsValues)
{
    ProfileValues unit = unitValues();
    valueOf(unit, ProfileKey::ApnPassword) = "s3cret";
    valueOf(unit, ProfileKey::ApnUser) = " padded ";

    // Written with the password, the profile must read back with no problems and equal to the
    // unit's values, so it yields no changes.
    const SettingsProfile full = readSettingsProfile(profileFromUnit(unit, true));
    EXPECT_TRUE(full.problems.empty());
    EXPECT_EQ(full.values, unit);
    EXPECT_TRUE(profileChanges(full.values, unit).empty());

    // Written without the password, the text must not contain it, and reading it back gives no
    // password value at all, not an empty one.
    const std::string withoutPassword = profileFromUnit(unit, false);
    EXPECT_EQ(withoutPassword.find("s3cret"), std::string::npos);
    const SettingsProfile masked = readSettingsProfile(withoutPassword);
    EXPECT_FALSE(valueOf(masked.values, ProfileKey::ApnPassword).has_value());
    // Every key has its comment above it.
    for (const ProfileKeyInfo& info : kProfileKeys)
        EXPECT_NE(withoutPassword.find("# " + std::string(info.comment.substr(0, info.comment.find('\n')))),
                  std::string::npos)
            << info.name;
}

// Each problem holds the line number, the key as written, the message, and whether it refuses the
// profile.
TEST(SettingsProfileTest, OddFilesAreReportedPerLine)
{
    struct Case {
        const char* text;
        std::vector<ProfileProblem> problems;
    };
    // Values out of range or of the wrong kind refuse the profile. Unknown keys, unknown sections
    // and lines without "=" are only reported, kept and not applied. A key given twice in any
    // letter case is reported on its second line. A known key under the wrong section, such as
    // host in [GPRS], counts as unknown there.
    const Case cases[] = {
        {"[Unit]\nlow_power = maybe\n", {{2, "low_power", "yes or no, not \"maybe\"", true}}},
        {"[Trip]\nstationary_minutes = 5x\n", {{2, "stationary_minutes", "'5x' is not a valid integer value", true}}},
        {"[Trip]\nstationary_minutes = 99999999\n",
         {{2, "stationary_minutes", "'99999999' minutes is too long a time", true}}},
        {"[Unit]\nignition = 3\n", {{2, "ignition", "0, 1 or 2, not \"3\"", true}}},
        {"[Server]\nport = 0\nhost =\n",
         {{2, "port", "a whole number from 1 to 65535, not \"0\"", true},
          {3, "host", "the tracking server may not be empty", true}}},
        {"[GPRS]\napn = a,b\n",
         {{2, "apn", "\"GPRS APN\" may not contain a comma, a double quote or a line break.", true}}},
        {"[Airtime]\ninterval_hours = -1\n",
         {{2, "interval_hours", "a whole number of hours, 0 or more, not \"-1\"", true}}},
        {"[Unit]\nlow_power = yes\nLOW_POWER = no\n", {{3, "LOW_POWER", "given twice (line 2 and this one)", true}}},
        {"[Unit]\ncolour = red\n[Extras]\nx = 1\njust words\n",
         {{2, "colour", "unknown key in [Unit]; kept and not applied", false},
          {3, "", "unknown section [Extras]; its keys are kept and not applied", false},
          {5, "", "not a setting (key = value); kept as it is", false}}},
        {"[GPRS]\nhost = x\n", {{2, "host", "unknown key in [GPRS]; kept and not applied", false}}},
        // No sections at all: the key names alone.
        {"apn = web\r\nlow_power = no\r\n", {}},
    };
    for (const Case& c : cases) {
        const SettingsProfile profile = readSettingsProfile(c.text);
        EXPECT_EQ(profile.problems, c.problems) << c.text;
        // The profile must be refused exactly when at least one of its problems refuses.
        const bool refuses = std::any_of(c.problems.begin(), c.problems.end(), [](auto& p) { return p.refuses; });
        EXPECT_EQ(profileRefused(profile), refuses) << c.text;
    }
    // Without any section header, the keys are still found by name alone.
    const SettingsProfile bare = readSettingsProfile("apn = web\r\nlow_power = no\r\n");
    EXPECT_EQ(valueOf(bare.values, ProfileKey::Apn), "web");
    EXPECT_EQ(valueOf(bare.values, ProfileKey::LowPower), "no");
    // problemText puts the line number and the key before the message.
    EXPECT_EQ(problemText({4, "port", "a whole number from 1 to 65535, not \"0\"", true}),
              "line 4: port: a whole number from 1 to 65535, not \"0\"");
}

TEST(SettingsProfileTest, ChangesAndTheirCommands)
{
    const ProfileValues unit = unitValues();
    struct Case {
        const char* profile;
        std::vector<std::string> changes;
        std::vector<std::string> commands;
    };
    // Only values that differ from the unit's count as changes, so "ignition = 1", equal to the
    // unit's, gives none. A changed value is sent with the unit's other fields. Ten minutes goes
    // out as 600 in the third field of AT+TRACK, and the new port keeps the unit's host and last
    // field. The new password is masked in the change text.
    const Case cases[] = {
        {"", {}, {}},
        {"[Trip]\nstationary_minutes = 10\n",
         {"stationary_minutes: \"3\" -> \"10\""},
         {"AT+TRACK=21600,30,600,10000,20"}},
        {"[Unit]\nlow_power = no\nignition = 1\n", {"low_power: \"yes\" -> \"no\""}, {"AT+LOWPOWER=0"}},
        {"[GPRS]\npassword = pw\n[Airtime]\ninterval_hours = 12\n",
         {"interval_hours: \"24\" -> \"12\"", "password: \"\" -> ********"},
         {"AT+USSD=*100#,12", "AT+GPRS=internet,,pw"}},
        {"[Server]\nport = 8080\n", {"port: \"80\" -> \"8080\""}, {"AT+IP=track.example.com,8080,0"}},
    };
    for (const Case& c : cases) {
        const SettingsProfile profile = readSettingsProfile(c.profile);
        const std::vector<ProfileChange> changes = profileChanges(profile.values, unit);
        std::vector<std::string> texts;
        for (const ProfileChange& change : changes)
            texts.push_back(changeText(change));
        EXPECT_EQ(texts, c.changes) << c.profile;
        std::vector<ProfileCommand> commands;
        std::string error;
        // Building the commands must succeed in every case; the error is printed if it doesn't.
        ASSERT_EQ(profileCommands(profile.values, unit, changes, commands, error), CommandsOutcome::Built) << error;
        std::vector<std::string> sent;
        for (const ProfileCommand& command : commands)
            sent.push_back(command.command);
        EXPECT_EQ(sent, c.commands) << c.profile;
    }
}

TEST(SettingsProfileTest, ACommandNeedsEveryValueItCarries)
{
    // With an empty unit, no field can be filled from its answers.
    ProfileValues unit;  // the unit answered nothing
    const SettingsProfile profile = readSettingsProfile("[GPRS]\napn = web\n");
    std::vector<ProfileCommand> commands;
    std::string error;
    // AT+GPRS carries the user and password too, and the profile gives only the APN. Building is
    // therefore refused, the error names the first missing field, user, and no command is left in
    // the list.
    EXPECT_EQ(profileCommands(profile.values, unit, profileChanges(profile.values, unit), commands, error),
              CommandsOutcome::Refused);
    EXPECT_EQ(error, "user: the unit did not report it and the profile does not give it");
    EXPECT_TRUE(commands.empty());
}

TEST(SettingsProfileTest, APasswordFileIsPrivate)
{
    testing::TempFolder folder;
    const auto file = folder.path() / "unit.ini";
    testing::writeFile(file, "old\n");
    ::chmod(file.c_str(), 0644);
    std::string error;
    // The file starts at mode 0644, and writing it with the private flag must leave it at 0600, so
    // the old mode is not kept.
    ASSERT_EQ(writeProfileFile(file, "password = x\n", true, error), ProfileFileOutcome::Done) << error;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    std::string text;
    // Reading the file back gives the written text unchanged.
    ASSERT_EQ(readProfileFile(file, text, error), ProfileFileOutcome::Done);
    EXPECT_EQ(text, "password = x\n");

    // A missing file reads as Missing, not as a failure. Writing into a folder that doesn't exist
    // fails, and the error names the path.
    EXPECT_EQ(readProfileFile(folder.path() / "none.ini", text, error), ProfileFileOutcome::Missing);
    EXPECT_EQ(writeProfileFile(folder.path() / "no" / "such.ini", "x", true, error), ProfileFileOutcome::Failed);
    EXPECT_NE(error.find("no/such.ini"), std::string::npos) << error;
}

}  // namespace
}  // namespace tarvolink::console
