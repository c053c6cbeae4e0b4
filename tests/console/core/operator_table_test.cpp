// Settings.ini: the operators in file order, keys with blanks and colons,
// values with commas, quotes and "=", and files that are odd or missing.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "console/core/operator_table.h"

namespace tarvolink::console {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<OperatorEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

TEST(SettingsIni, OperatorsInFileOrderSplitAtTheFirstEquals)
{
    // Only the [Operators] section counts, so the same-looking keys under [General] and [Other]
    // must be absent. Each line splits at its first "=" only. "A: key=with=equals=a=b,c,d,*1=2#"
    // therefore gives the key "A: key" and keeps all the rest, later "=" signs included, as its
    // value.
    const auto entries = parseIniSection("[General]\nRSA: Other=x\n"
                                         "[Operators]\n"
                                         "RSA: Vodacom=internet,,,*111#\n"
                                         "RSA: MTN = \"myMTN\",\"\",\"\",\"*141#\"\n"
                                         "A: key=with=equals=a=b,c,d,*1=2#\n"
                                         "Zebra=z\n"
                                         "Alpha=a\n"
                                         "[Other]\nRSA: Later=x\n");
    // Zebra before Alpha shows the entries keep file order and are not sorted. The blanks around
    // the MTN line's key and value are trimmed, while the quotes inside its value stay.
    EXPECT_EQ(names(entries), (std::vector<std::string>{"RSA: Vodacom", "RSA: MTN", "A: key", "Zebra", "Alpha"}));
    EXPECT_EQ(entries[1].value, "\"myMTN\",\"\",\"\",\"*141#\"");
    EXPECT_EQ(entries[2].value, "with=equals=a=b,c,d,*1=2#");
}

TEST(SettingsIni, OddLinesAndKeys)
{
    // Each case gives a whole file text and the keys expected from it, in order. The cases expect
    // several rules. The section name matches with blanks trimmed and without letter case. A key
    // repeated in any letter case keeps its first line. A section given twice is read both times.
    // An unclosed header opens no section. A lone CR ends a line.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> keys;
    } cases[] = {
        {"byte order mark and CR LF", "\xEF\xBB\xBF[Operators]\r\nA=1\r\nB=2", {"A", "B"}},
        {"section name without letter case", "[ operators ]\nA=1\n", {"A"}},
        {"comments and blank lines", "[Operators]\n; A=1\n# B=2\n\n   \nC=3\n", {"C"}},
        {"line without equals", "[Operators]\nJust text\nD=4\n", {"D"}},
        {"empty key", "[Operators]\n=5\n  =6\nE=7\n", {"E"}},
        {"repeated key, first wins", "[Operators]\nF=1\nf=2\nF=3\n", {"F"}},
        {"section given twice", "[Operators]\nA=1\n[X]\nB=2\n[Operators]\nC=3\n", {"A", "C"}},
        {"broken section header", "[Operators\nA=1\n", {}},
        {"key with odd bytes", "[Operators]\n\xff\xfe: \x01=1\nG=2\n", {"\xff\xfe: \x01", "G"}},
        {"no section", "A=1\n", {}},
        {"empty", "", {}},
        {"only CR line ends", "[Operators]\rA=1\rB=2\r", {"A", "B"}},
    };
    // The case name is printed with any failure, so a broken case can be told apart from the
    // others.
    for (const auto& c : cases)
        EXPECT_EQ(names(parseIniSection(c.text)), c.keys) << c.name;
}

TEST(SettingsIni, PresetFields)
{
    // Empty fields stay empty, and the interval, which the value does not give, defaults to "24"
    // hours.
    OperatorPreset p = presetFromValue("internet,,,*100#");
    EXPECT_EQ(p.apn, "internet");
    EXPECT_EQ(p.user, "");
    EXPECT_EQ(p.password, "");
    EXPECT_EQ(p.ussd, "*100#");
    EXPECT_EQ(p.intervalHours, "24");

    // The double quotes around each field are removed.
    p = presetFromValue("\"apn\",\"user\",\"pw\",\"*1#\"");
    EXPECT_EQ(p.apn, "apn");
    EXPECT_EQ(p.user, "user");
    EXPECT_EQ(p.password, "pw");
    EXPECT_EQ(p.ussd, "*1#");

    // A value without commas fills only the APN, and the fields it lacks come out empty.
    p = presetFromValue("onlyapn");
    EXPECT_EQ(p.apn, "onlyapn");
    EXPECT_EQ(p.ussd, "");
    EXPECT_EQ(p.intervalHours, "24");
}

class SettingsFile : public ::testing::Test {
protected:
    // The process id in the folder name keeps separate test processes from sharing one folder.
    // SetUp creates the folder before each test, and TearDown removes it with everything written
    // into it.
    fs::path folder = fs::path(::testing::TempDir()) / ("settings_ini_test_" + std::to_string(::getpid()));
    fs::path file = folder / "Settings.ini";
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
};

TEST_F(SettingsFile, ReadAndReadAgainForThePreset)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is read.
    std::ofstream(file) << "[Operators]\nX=internet,,,*100#\nRSA: MTN=myMTN,u,p,*141#\n";
    std::vector<OperatorEntry> entries;
    std::string note;
    ASSERT_EQ(readOperators(file, entries, note), IniOutcome::Read);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"X", "RSA: MTN"}));
    EXPECT_TRUE(note.empty());

    // The preset comes from the file as it is when OK is pressed.
    std::ofstream(file) << "[Operators]\nX=changed,,,*1#\n";
    // readPreset reads the file again on each call. The rewritten file gives the new APN, and a
    // key no longer in it gives an empty preset that still has the default interval of 24.
    EXPECT_EQ(readPreset(file, "X").apn, "changed");
    EXPECT_EQ(readPreset(file, "RSA: MTN").apn, "");
    EXPECT_EQ(readPreset(file, "RSA: MTN").intervalHours, "24");
}

TEST_F(SettingsFile, MissingOrUnusableFilesGiveAnEmptyListAndANote)
{
    // The list starts with a stale entry to show that a missing file clears it instead of leaving
    // old entries.
    std::vector<OperatorEntry> entries{{"stale", "x"}};
    std::string note;
    EXPECT_EQ(readOperators(folder / "nope.ini", entries, note), IniOutcome::Missing);
    EXPECT_TRUE(entries.empty());
    // The note names the missing file.
    EXPECT_NE(note.find("nope.ini"), std::string::npos);

    fs::create_directory(folder / "dir.ini");
    // A folder with a file's name exists but can't be read as text, which is reported as
    // Unreadable, not Missing.
    EXPECT_EQ(readOperators(folder / "dir.ini", entries, note), IniOutcome::Unreadable);
    EXPECT_FALSE(note.empty());

    std::ofstream(file) << "[Other]\nA=1\n";
    // A readable file without [Operators] still counts as Read; only the note says that no
    // operators were found.
    EXPECT_EQ(readOperators(file, entries, note), IniOutcome::Read);
    EXPECT_TRUE(entries.empty());
    EXPECT_NE(note.find("no operators"), std::string::npos);
    // A missing file gives an empty preset instead of failing.
    EXPECT_EQ(readPreset(folder / "nope.ini", "X").apn, "");
}

TEST_F(SettingsFile, LookupOrderWorkingFolderFirst)
{
    const fs::path work = folder / "work", config = folder / "config", data = folder / "data";
    for (const auto& f : {work, config, data / "tarvolink"})
        fs::create_directories(f);
    // The data folder is passed twice. Each data folder gets a "tarvolink" subfolder, and the
    // count below expects the repeated path to appear just once.
    const auto candidates = settingsIniCandidates(work, config, {data, data});
    ASSERT_GE(candidates.size(), 3U);
    EXPECT_EQ(candidates[0], work / "Settings.ini");
    EXPECT_EQ(candidates[1], config / "Settings.ini");
    EXPECT_EQ(candidates[2], data / "tarvolink" / "Settings.ini");
    EXPECT_EQ(std::count(candidates.begin(), candidates.end(), data / "tarvolink" / "Settings.ini"), 1);

    // When no candidate exists, the first one is returned.
    EXPECT_EQ(findSettingsIni({work / "Settings.ini", config / "Settings.ini"}), work / "Settings.ini");
    std::ofstream(data / "tarvolink" / "Settings.ini") << "[Operators]\n";
    // Otherwise the earliest existing candidate wins. The data file alone is found first, and once
    // the config file exists it comes before it.
    EXPECT_EQ(findSettingsIni(candidates), data / "tarvolink" / "Settings.ini");
    std::ofstream(config / "Settings.ini") << "[Operators]\n";
    EXPECT_EQ(findSettingsIni(candidates), config / "Settings.ini");
}

TEST(SettingsIni, TheShippedExampleReads)
{
    std::vector<OperatorEntry> entries;
    std::string note;
    // The note is printed if the example can't be read.
    ASSERT_EQ(readOperators(TARVOLINK_EXAMPLE_SETTINGS_INI, entries, note), IniOutcome::Read) << note;
    ASSERT_GE(entries.size(), 3U);
    EXPECT_EQ(entries[0].name, "RSA: Vodacom");
    // The first operator's value must yield a non-empty APN.
    EXPECT_FALSE(presetFromValue(entries[0].value).apn.empty());
}

}  // namespace
}  // namespace tarvolink::console
