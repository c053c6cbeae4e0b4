// The place names store: the distance rule, lookups, and the file through
// adds, renames and removals, including files that were not written by us.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/core/coord_names.h"
#include "tests/console/core/temp_folder.h"

namespace tarvolink::console {
namespace {

namespace fs = std::filesystem;

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// While it lives, writes past `bytes` fail (EFBIG), as on a full disk; root
// is not exempt, unlike from file permissions.
class FileSizeLimit {
public:
    // Only the soft limit is lowered and the hard one is kept, so the destructor can raise it back
    // without privilege.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Under the default action of SIGXFSZ, a write past the limit would end the test process
        // instead of failing with EFBIG.
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the old handler, so once SIGXFSZ is back to its previous
    // action, no write can exceed the small limit.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    // Copying is deleted so that only one object restores the saved limit and handler.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldSignal_)(int) = SIG_DFL;
};

// Each test gets a fresh temporary folder. The store's file lies in a subfolder that open() in
// SetUp must create, and a test stops at setup unless open reports Done.
class StoreTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Member order matters: folder is built before file, and file before store, because each
    // initialiser uses the member above it.
    fs::path file = folder.path() / "Tarvolink" / "coords.txt";
    CoordNameStore store{file};

    void SetUp() override { ASSERT_EQ(store.open(), StoreOutcome::Done); }
    // The file is written behind the store's back and then reloaded, so the in-memory list that
    // lookups read matches the new text.
    void load(const std::string& text)
    {
        writeFile(file, text);
        ASSERT_EQ(store.reloadNames(), StoreOutcome::Done);
    }
};

TEST(Distance, LawOfCosines)
{
    EXPECT_NEAR(distanceKm("58.3776,26.7290", "58.3776,26.7290"), 0.0, 1e-3);
    EXPECT_NEAR(distanceKm("0.000,0", "0.001,0"), 0.111, 0.001);
    EXPECT_NEAR(distanceKm("-26.1788,28.2434", "-26.1788,28.2434"), 0.0, 1e-3);
    // A quarter of the way around the earth at the rule's radius.
    EXPECT_NEAR(distanceKm("0,0", "0,90"), 3437.7387 * 1.150779 * 1.6 * 1.5707963, 0.01);
    EXPECT_NEAR(distanceKm("90,0", "-90,0"), 3437.7387 * 1.150779 * 1.6 * 3.14159265, 0.01);
    EXPECT_DOUBLE_EQ(distanceKm("no comma", "0,0"), 0.0);
    EXPECT_TRUE(std::isnan(distanceKm("nan,0", "0,0")));
}

// With no comma the outputs are left unchanged and false is returned. Otherwise leading blanks,
// trailing letters and anything after a second comma are ignored, and "," reads as 0,0 with true.
TEST(Distance, ParseCoordinate)
{
    double lat = 7, lon = 7;
    EXPECT_FALSE(parseCoordinate("58.3776", lat, lon));
    EXPECT_EQ(lat, 7);
    EXPECT_TRUE(parseCoordinate("58.3776,26.7290", lat, lon));
    EXPECT_DOUBLE_EQ(lat, 58.3776);
    EXPECT_DOUBLE_EQ(lon, 26.7290);
    EXPECT_TRUE(parseCoordinate(" -26.1788N, 28.2434E,9", lat, lon));
    EXPECT_DOUBLE_EQ(lat, -26.1788);
    EXPECT_DOUBLE_EQ(lon, 28.2434);
    EXPECT_TRUE(parseCoordinate(",", lat, lon));
    EXPECT_EQ(lat, 0);
    EXPECT_EQ(lon, 0);
}

// Letter case is folded beyond ASCII, including Latin accents, Polish, Cyrillic and Greek, but a
// trailing blank or a missing letter still makes names differ. Bytes that are not UTF-8 match only
// when identical.
TEST(Names, CompareWithoutLetterCase)
{
    EXPECT_TRUE(sameName("Home", "HOME"));
    EXPECT_TRUE(sameName("café", "CAFÉ"));
    EXPECT_TRUE(sameName("Łódź", "ŁÓDŹ"));
    EXPECT_TRUE(sameName("Дом", "ДОМ"));
    EXPECT_TRUE(sameName("ΟΔΟΣ", "οδος"));
    EXPECT_FALSE(sameName("Home", "Home "));
    EXPECT_FALSE(sameName("Home", "Hom"));
    EXPECT_FALSE(sameName("\xff", "\xfe"));
    EXPECT_TRUE(sameName("\xff", "\xff"));
}

// A point 150 m from Home matches and one 250 m away does not, so its text comes back unchanged.
// When two places are in range, the earlier one in the file wins, not the nearer. Empty text, a
// name and "nan,nan" are returned as given.
TEST_F(StoreTest, LooksUpWithinTheRadiusFirstInFileWins)
{
    // 0.00135 degrees of latitude are about 150 m, 0.00225 about 250 m.
    load("Home,58.377600,26.729000\nNear,58.377700,26.729000\nOffice,58.365420,26.694130\n");
    EXPECT_EQ(store.lookupName("58.378950,26.729000"), "Home");
    EXPECT_EQ(store.lookupName("58.379850,26.729000"), "58.379850,26.729000");
    EXPECT_EQ(store.lookupName("58.377650,26.729000"), "Home");  // Near is nearer, Home comes first
    EXPECT_EQ(store.lookupName("58.365480,26.694210"), "Office");
    EXPECT_EQ(store.lookupName(""), "");
    EXPECT_EQ(store.lookupName("Home"), "Home");
    EXPECT_EQ(store.lookupName("nan,nan"), "nan,nan");
}

// Bisection on latitude: each step moves lo while the point is still inside kNameRadiusKm and hi
// otherwise. After 100 halvings lo and hi are neighbouring doubles, so the match must use strict
// less-than. %.17g writes each double so that it reads back as the same value.
TEST_F(StoreTest, ExactlyTheRadiusDoesNotMatch)
{
    load("P,0,0\n");
    // Find a latitude just under and just over 0.2 km by the rule itself.
    double lo = 0, hi = 0.01;
    char inside[64], outside[64];
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        std::snprintf(inside, sizeof inside, "%.17g,0", mid);
        (distanceKm("0,0", inside) < kNameRadiusKm ? lo : hi) = mid;
    }
    std::snprintf(inside, sizeof inside, "%.17g,0", lo);
    std::snprintf(outside, sizeof outside, "%.17g,0", hi);
    EXPECT_EQ(store.lookupName(inside), "P");
    EXPECT_EQ(store.lookupName(outside), outside);
}

// addName writes to the file at once and refuses a name that equals an existing one without regard
// to case. renameName also matches without case, and renaming to empty text removes the record. No
// ".~" file may remain after a rewrite.
TEST_F(StoreTest, AddRenameRemoveKeepTheFileWhole)
{
    ASSERT_EQ(store.addName("Home", "58.377600,26.729000"), StoreOutcome::Done);
    ASSERT_EQ(store.addName("Office", "58.365420,26.694130"), StoreOutcome::Done);
    EXPECT_EQ(store.addName("HOME", "1,2"), StoreOutcome::Exists);
    EXPECT_TRUE(store.nameExists("office"));
    EXPECT_EQ(readFile(file), "Home,58.377600,26.729000\nOffice,58.365420,26.694130\n");

    // Lookups use the list, which only a reload changes.
    EXPECT_EQ(store.lookupName("58.377600,26.729000"), "58.377600,26.729000");
    ASSERT_EQ(store.reloadNames(), StoreOutcome::Done);
    EXPECT_EQ(store.lookupName("58.377600,26.729000"), "Home");

    ASSERT_EQ(store.renameName("home", "Kodu"), StoreOutcome::Done);
    EXPECT_EQ(readFile(file), "Kodu,58.377600,26.729000\nOffice,58.365420,26.694130\n");
    EXPECT_EQ(store.renameName("Nowhere", "X"), StoreOutcome::Missing);
    ASSERT_EQ(store.renameName("Office", ""), StoreOutcome::Done);
    EXPECT_EQ(readFile(file), "Kodu,58.377600,26.729000\n");
    EXPECT_FALSE(fs::exists(file.string() + ".~"));
}

// A rename rewrites the file from the lines that parse as records: CRLF becomes LF, and the broken
// line, the four-field line and the empty line are dropped. Removing "a" removes both A records,
// and the unterminated last line gains an end.
TEST_F(StoreTest, RemovingANameRemovesEveryRecordAndDropsBrokenLines)
{
    writeFile(file, "A,1,1\r\nbroken line\r\nB,2,2\r\nA,3,3\r\nx,y,z,w\r\n\r\nC,4,4");
    ASSERT_EQ(store.renameName("a", ""), StoreOutcome::Done);
    EXPECT_EQ(readFile(file), "B,2,2\nC,4,4\n");
    // A rename may make two places share a name.
    ASSERT_EQ(store.renameName("B", "C"), StoreOutcome::Done);
    EXPECT_EQ(readFile(file), "C,2,2\nC,4,4\n");
}

// Adding appends instead of rewriting, so a line that is no record stays. A missing final line end
// is supplied before the new record.
TEST_F(StoreTest, AddingKeepsForeignLinesAndALastLineWithoutEnd)
{
    writeFile(file, "; my places\nHome,1,1");
    ASSERT_EQ(store.reloadNames(), StoreOutcome::Done);
    ASSERT_EQ(store.names().size(), 1U);
    EXPECT_EQ(store.names()[0].name, "Home");
    EXPECT_EQ(store.names()[0].coordinate, "1,1");
    ASSERT_EQ(store.addName("Work", "2,2"), StoreOutcome::Done);
    EXPECT_EQ(readFile(file), "; my places\nHome,1,1\nWork,2,2\n");
}

// A comma, quote or line break in a name, an empty name, or a coordinate that is not exactly two
// fields is refused. Each refusal must set lastError and leave the file empty, because a name such
// as "Home\nEvil,2,2" would otherwise add a record.
TEST_F(StoreTest, BadNamesAndCoordinatesAreRefusedNotLost)
{
    const struct {
        std::string name;
        std::string coordinate;
        StoreOutcome outcome;
    } cases[] = {
        {"Home, sweet home", "1,1", StoreOutcome::InvalidName},   {"\"Home\"", "1,1", StoreOutcome::InvalidName},
        {"Home\nEvil,2,2", "1,1", StoreOutcome::InvalidName},     {"", "1,1", StoreOutcome::InvalidName},
        {"Home", "1", StoreOutcome::InvalidCoordinate},           {"Home", "1,1,1", StoreOutcome::InvalidCoordinate},
        {"Home", "1,1\nEvil,2", StoreOutcome::InvalidCoordinate},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.addName(c.name, c.coordinate), c.outcome) << c.name << " " << c.coordinate;
        EXPECT_FALSE(store.lastError().empty());
    }
    EXPECT_EQ(readFile(file), "");
    ASSERT_EQ(store.addName("Home", "1,1"), StoreOutcome::Done);
    EXPECT_EQ(store.renameName("Home", "a,b"), StoreOutcome::InvalidName);
    EXPECT_EQ(readFile(file), "Home,1,1\n");
}

// A duplicate check folds non-ASCII case. After reading the code-page file, the converted name is
// both found and renamed, and the rename replaces the old bytes.
TEST_F(StoreTest, UnicodeNamesAndOldCodePageFiles)
{
    ASSERT_EQ(store.addName("Tööpäev ☕", "58.38,26.72"), StoreOutcome::Done);
    EXPECT_EQ(store.addName("TÖÖPÄEV ☕", "1,1"), StoreOutcome::Exists);
    ASSERT_EQ(store.reloadNames(), StoreOutcome::Done);
    EXPECT_EQ(store.lookupName("58.38,26.72"), "Tööpäev ☕");

    // A file written in the Windows code page: its names come through as UTF-8.
    writeFile(file, "Caf\xe9 \x80,1,1\n");
    ASSERT_EQ(store.reloadNames(), StoreOutcome::Done);
    EXPECT_EQ(store.lookupName("1,1"), "Café €");
    EXPECT_TRUE(store.nameExists("CAFÉ €"));
    ASSERT_EQ(store.renameName("café €", "Kohvik"), StoreOutcome::Done);
    EXPECT_EQ(readFile(file), "Kohvik,1,1\n");
}

// The 200000-digit latitude parses to infinity and the line still counts as a record, while the
// long line without commas is skipped. Quotes around the numbers are stripped, giving the
// coordinate "5,6". That leaves Big, Quoted and Last.
TEST_F(StoreTest, HugeLinesAndOddBytes)
{
    std::string text = "Big," + std::string(200000, '1') + ",2\n";
    text += std::string(100000, 'x') + "\n";
    text += std::string("Nul\0Name,3,3\n", 13);
    text += "Quoted,\"5\",\"6\"\n";
    text += "Last,7,7\n";
    load(text);
    // Commas after a NUL do not count, so that line is no record.
    ASSERT_EQ(store.names().size(), 3U);
    EXPECT_TRUE(std::isinf(store.names()[0].latitude));
    EXPECT_EQ(store.names()[1].coordinate, "5,6");
    EXPECT_EQ(store.lookupName("7,7"), "Last");
    EXPECT_EQ(store.lookupName("5,6"), "Quoted");
}

// After the file is deleted, reload reports Missing but keeps the old list for lookups. nameExists
// and renameName do not use that kept list, and addName creates the file again.
TEST_F(StoreTest, MissingFile)
{
    load("Home,1,1\n");
    fs::remove(file);
    EXPECT_EQ(store.reloadNames(), StoreOutcome::Missing);
    EXPECT_EQ(store.lookupName("1,1"), "Home");  // the list stays
    EXPECT_FALSE(store.nameExists("Home"));
    EXPECT_EQ(store.renameName("Home", "X"), StoreOutcome::Missing);
    ASSERT_EQ(store.addName("Home", "1,1"), StoreOutcome::Done);  // creates it again
    EXPECT_EQ(readFile(file), "Home,1,1\n");
}

// The 20-byte file is already past the 8-byte limit, so every change fails with WriteFailed and
// lastError names the file. Afterwards the file still holds its old text and the folder holds
// nothing else.
TEST_F(StoreTest, AFailedWriteSaysSoAndLosesNothing)
{
    load("Home,1,1\nOffice,2,2\n");
    {
        // The new text cannot be written in full.
        const FileSizeLimit limit(8);
        EXPECT_EQ(store.addName("Shop", "3,3"), StoreOutcome::WriteFailed);
        EXPECT_NE(store.lastError().find("coords.txt"), std::string::npos) << store.lastError();
        EXPECT_EQ(store.renameName("Home", "Kodu"), StoreOutcome::WriteFailed);
        EXPECT_EQ(store.renameName("Home", ""), StoreOutcome::WriteFailed);
    }
    EXPECT_EQ(readFile(file), "Home,1,1\nOffice,2,2\n");
    // Nothing half-written is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
    EXPECT_EQ(store.addName("Shop", "3,3"), StoreOutcome::Done);
}

// Permission bits do not stop root, so the case is skipped. The OS message must appear in
// lastError, and owner rights are restored so the read-back and the folder's removal can proceed.
TEST_F(StoreTest, AReadOnlyFolderFailsCleanly)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    load("Home,1,1\n");
    fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(store.addName("Shop", "3,3"), StoreOutcome::WriteFailed);
    EXPECT_NE(store.lastError().find("Permission denied"), std::string::npos) << store.lastError();
    fs::permissions(file.parent_path(), fs::perms::owner_all);
    EXPECT_EQ(readFile(file), "Home,1,1\n");
}

// An unreadable file reloads as Done with an empty list and a message in lastError. addName must
// then refuse, since writing would replace records the store could not read.
TEST_F(StoreTest, AnUnreadableFileIsNotOverwritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    load("Home,1,1\n");
    fs::permissions(file, fs::perms::none);
    EXPECT_EQ(store.reloadNames(), StoreOutcome::Done);
    EXPECT_TRUE(store.names().empty());
    EXPECT_FALSE(store.lastError().empty());
    EXPECT_EQ(store.addName("Shop", "3,3"), StoreOutcome::WriteFailed);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(file), "Home,1,1\n");
}

// After an add, the file must still be readable and writable by its owner only, with no group or
// other bits set.
TEST_F(StoreTest, RewriteKeepsThePrivateMode)
{
    load("Home,1,1\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(store.addName("Shop", "3,3"), StoreOutcome::Done);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// open creates every missing folder on the path plus an empty file, and a later open leaves
// existing content alone.
TEST(StoreOpen, CreatesFolderAndEmptyFile)
{
    TempFolder folder;
    const fs::path file = folder.path() / "a" / "b" / "coords.txt";
    CoordNameStore store(file);
    ASSERT_EQ(store.open(), StoreOutcome::Done);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(readFile(file), "");
    EXPECT_EQ(store.reloadNames(), StoreOutcome::Done);
    // Opening again leaves the file alone.
    std::ofstream(file) << "Home,1,1\n";
    ASSERT_EQ(store.open(), StoreOutcome::Done);
    EXPECT_EQ(readFile(file), "Home,1,1\n");
}

}  // namespace
}  // namespace tarvolink::console
