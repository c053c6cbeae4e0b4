/*
 * Tests the script file format and its disk operations: serialiseDocument writes each section
 * after a marker line, normaliseLineBreaks turns lone CRs into CR LF, and splitSections cuts the
 * normalised text back at markers. saveDocument and openDocument join these steps to the file
 * system, and round-trip tests check that a save followed by an open gives back the same texts,
 * including every short text built from a, CR and LF. File tests run in ScriptFileTest's folder,
 * named by process and test, and some fork a child to save as a user locked out of the folder or
 * to feed a pipe.
 */
#include "workbench/core/script_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvolink::workbench {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary so comparisons see the exact bytes on disk.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// write with an explicit size keeps embedded NUL bytes in the file.
void writeBytes(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder per test, removed afterwards.
class ScriptFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name keeps the tests of one run apart; remove_all first clears anything an
        // earlier run with the same process id left there.
        dir_ = fs::temp_directory_path() / ("tarvolink-script-file-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Counts folder entries, used to check that a save leaves no temporary file beside the target.
    size_t filesIn(const fs::path& dir) const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir_;
};

// One single-letter text for each of the seven sections, so a test can change one section and see
// that the others come back unharmed.
SectionTexts lettered()
{
    return {"A", "B", "C", "D", "E", "F", "G"};
}

TEST(ScriptFile, SerialisesMarkersAndTextsExactly)
{
    SectionTexts s = lettered();
    // The CR LF inside a text is written as it is; the writer itself adds only LFs around markers.
    s[1] = "x\r\ny";
    s[4] = "";
    // Every marker line has an LF before it and one after, and the last section gets no trailing
    // break; so the empty MOVEMENT text shows as two LFs in a row.
    EXPECT_EQ(serialiseDocument(s), "\n//~~STARTUP\nA\n//~~TIMER\nx\r\ny\n//~~CALL\nC\n//~~SMS\nD\n//~~MOVEMENT\n"
                                    "\n//~~USSD\nF\n//~~GPRS\nG");
}

TEST(ScriptFile, DefaultTexts)
{
    const SectionTexts expected{
        "// Code to execute when unit starts up",
        "// Code to execute every TIMER_INTERVAL milliseconds\n"
        "// e.g. to execute code every 5 seconds, type: TIMER_INTERVAL=5000",
        "// Code to execute when receiving an incoming call",
        "// Code to execute when receiving an SMS",
        "// Code to execute when detecting movement.\n"
        "// The movement intensity is stored in ACC_DETECT, as well as ACC_X, AXX_Y and AXX_Z",
        "// Code to execute when receiving a reply from a USSD string.\n"
        "// Reply is stored in INCOMING_USSD$ string",
        "// Code to execute when receiving GPRS data.\n// Data is stored in INCOMING_GPRS$ string",
    };
    const SectionTexts d = defaultSectionTexts();
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(d[k], expected[k]) << "section " << k;
}

TEST(ScriptFile, SavePathGetsTxtWhenTheFileNameHasNoDot)
{
    // Only the file name is checked for a dot, so dots in folder names are ignored, and a trailing
    // dot counts as having one.
    const std::pair<fs::path, fs::path> cases[] = {
        {"/scripts/demo", "/scripts/demo.txt"},
        {"/my.files/demo", "/my.files/demo.txt"},  // a dot in a folder does not count
        {"/home/j.doe/demo", "/home/j.doe/demo.txt"},
        {"/home/j.doe/demo.bas", "/home/j.doe/demo.bas"},
        {"demo.bas", "demo.bas"},
        {"demo", "demo.txt"},
        {"demo.", "demo."},
    };
    for (const auto& [chosen, written] : cases)
        EXPECT_EQ(savePathFor(chosen), written) << chosen;
}

TEST(ScriptFile, OnlyLoneCrLineBreaksChange)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // A CR gains an LF only when no LF follows it and no LF comes just before it: CR LF and LF CR
    // pairs stay as they are, and CR CR becomes two CR LFs.
    for (const Case& c : {
             Case{"A\r\nB", "A\r\nB"},
             Case{"A\n\rB", "A\n\rB"},
             Case{"A\n\nB", "A\n\nB"},
             Case{"A\r\rB", "A\r\n\r\nB"},  // two breaks, as LF LF
             Case{"A\rB", "A\r\nB"},
             Case{"A\nB", "A\nB"},
             Case{"A\n\n\nB", "A\n\n\nB"},
             Case{"A\r\n\r\nB", "A\r\n\r\nB"},
             Case{"A\n\r\n\rB", "A\n\r\n\rB"},
             Case{"A\r\r\nB", "A\r\n\r\nB"},
             Case{"A\r", "A\r\n"},
             Case{"\n", "\n"},
             Case{std::string("\0\r\0", 3), std::string("\0\r\n\0", 4)},
             Case{"", ""},
         })
        EXPECT_EQ(normaliseLineBreaks(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(ScriptFile, SplitsAtMarkers)
{
    struct Case {
        const char* name;
        std::string text;
        SectionTexts expected;
    };
    // No marker gives all sections empty; text before the first marker, under an unknown or empty
    // marker, or after a marker partway through a line up to the next marker line is dropped; a
    // repeated marker keeps its last text; and a marker matches by prefix, so SMSX names SMS.
    // Sections left out of expected are empty.
    const Case cases[] = {
        {"NoMarker", "IF A THEN B\r\n", {}},
        {"TextBeforeFirstMarkerDropped", "junk\r\n//~~CALL\r\nX", {"", "", "X"}},
        {"LaterMarkerWins", "//~~TIMER\r\nA\r\n//~~TIMER\r\nB", {"", "B"}},
        {"PrefixMatches", "//~~SMSX more\r\nS", {"", "", "", "S"}},
        {"UnknownMarkerAndItsTextDropped",
         "//~~STARTUP\r\nA\r\n//~~NOTES\r\nlost\r\n//~~GPRS\r\nG",
         {"A", "", "", "", "", "", "G"}},
        {"MarkerInsideALineEndsTheSection",
         "//~~STARTUP\r\nX = 1 //~~ note\r\nlost\r\n//~~TIMER\r\nT",
         {"X = 1 ", "T"}},
        {"MarkerAtEndOfFileGivesEmpty", "//~~STARTUP\r\nA\r\n//~~STARTUP", {}},
        {"MarkerLineSwallowsAMarkerOnIt", "//~~STARTUP x //~~TIMER\r\nabc", {"abc"}},
        {"EmptyMarkerLine", "//~~\r\n//~~USSD\r\nU", {"", "", "", "", "", "U"}},
        // One line break before a marker is the writer's; LF LF is two breaks, CR LF and LF CR one.
        {"LfBlankLinesKept", "//~~STARTUP\nA\n\nB\n\n//~~TIMER\nT\n", {"A\n\nB\n", "T\n"}},
        {"CrLfBeforeMarkerIsOneBreak", "//~~STARTUP\r\nA\r\n\r\n//~~TIMER\r\nT", {"A\r\n", "T"}},
        {"LfCrBeforeMarkerIsOneBreak", "//~~STARTUP\n\rA\n\r\n\r//~~TIMER\n\rT", {"A\n\r", "T"}},
        {"LfThenCrLfAfterMarker", "//~~STARTUP\n\r\nA\n//~~TIMER\nT", {"\r\nA", "T"}},
        {"OnlyLineBreaks", "//~~STARTUP\n\n\n//~~TIMER\n\n//~~CALL\n\r\n", {"\n", "", "\r\n"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitSections(c.text), c.expected) << c.name;
}

TEST_F(ScriptFileTest, SavedFileHoldsExactlyTheDocumentBytes)
{
    const SectionTexts doc = defaultSectionTexts();
    // The chosen name has no dot, so .txt is added, and the result reports the path actually
    // written.
    const SaveResult saved = saveDocument(dir_ / "demo", doc);
    EXPECT_EQ(saved.outcome, SaveOutcome::Saved);
    EXPECT_EQ(saved.path, dir_ / "demo.txt");
    EXPECT_EQ(readBytes(saved.path), serialiseDocument(doc));
    // Only the saved file is in the folder: no temporary stays behind.
    EXPECT_EQ(filesIn(dir_), 1u);
}

TEST_F(ScriptFileTest, SaveThenOpenGivesBackTheSavedTexts)
{
    // Blank lines, trailing breaks, and CR LF, LF CR and LF-only breaks, each tried in every
    // section.
    const std::string texts[] = {
        "",
        "A = 1\r\n",           // trailing CR LF
        "\r\nA = 1\r\n\r\n",   // blank first and last lines
        "A = 1\n\nB = 2\n\n",  // LF only, blank lines
        "\n\nA = 1\n",
        "A = 1\n\rB = 2\n\r",  // LF CR
        "\n\r",
        "\r\n",
        "\n",
        "X\r\n\n\r\nY",
    };
    const fs::path path = dir_ / "trip.txt";
    for (const std::string& text : texts) {
        for (size_t k = 0; k < engine::kSectionCount; ++k) {
            SectionTexts doc = lettered();
            doc[k] = text;
            ASSERT_EQ(saveDocument(path, doc).outcome, SaveOutcome::Saved);
            const OpenResult once = openDocument(path);
            EXPECT_EQ(once.outcome, OpenOutcome::Opened);
            EXPECT_EQ(once.sections, doc) << testing::PrintToString(text) << " in section " << k;
            // And again: nothing grows from one round trip to the next.
            ASSERT_EQ(saveDocument(path, once.sections).outcome, SaveOutcome::Saved);
            EXPECT_EQ(openDocument(path).sections, doc) << testing::PrintToString(text) << " in section " << k;
        }
    }
    // The default texts, with their embedded LFs, also survive a save and an open.
    ASSERT_EQ(saveDocument(path, defaultSectionTexts()).outcome, SaveOutcome::Saved);
    EXPECT_EQ(openDocument(path).sections, defaultSectionTexts());
}

TEST(ScriptFile, EveryTextTheReaderCanGiveSurvivesARoundTrip)
{
    // Every text of up to 7 bytes from "a", CR and LF that the reader leaves
    // as it is, in a middle and in the last section.
    const char alphabet[] = {'a', '\r', '\n'};
    std::string text;
    size_t checked = 0;
    for (size_t length = 0; length <= 7; ++length) {
        // Three to the power of length: each position takes one of three characters.
        size_t combinations = 1;
        for (size_t i = 0; i < length; ++i)
            combinations *= 3;
        for (size_t n = 0; n < combinations; ++n) {
            text.clear();
            // Reads n in base 3, lowest digit first, one character per digit; for example n = 5 at
            // length 2 gives digits 2 then 1, so the text is LF then CR.
            for (size_t i = 0, rest = n; i < length; ++i, rest /= 3)
                text.push_back(alphabet[rest % 3]);
            // Texts with a lone CR are skipped, because reading turns it into CR LF, so they could
            // not come back unchanged.
            if (normaliseLineBreaks(text) != text)
                continue;
            // Section 3 has a marker after it and section 6 ends the file, so both ways a section
            // can end are tried.
            for (const size_t k : {size_t{3}, size_t{6}}) {
                SectionTexts doc = lettered();
                doc[k] = text;
                // The reader's own steps, normalise then split, without the disk.
                ASSERT_EQ(splitSections(normaliseLineBreaks(serialiseDocument(doc))), doc)
                    << testing::PrintToString(text) << " in section " << k;
            }
            ++checked;
        }
    }
    // The lower bound on the count shows that the filter did not skip almost every text.
    EXPECT_GT(checked, 500u);
}

TEST_F(ScriptFileTest, AFileFromTheOldWriterReadsAsBeforeLessOneLineBreak)
{
    // The writer's bytes are unchanged. This file went through one save and
    // open before the reader dropped the writer's line break, which read
    // back "A\r\n\r\n", "B\r\n\r\n", ... then.
    const std::string bytes = "\n//~~STARTUP\nA\r\n\r\n\n//~~TIMER\nB\r\n\r\n\n//~~CALL\n\n//~~SMS\n\r\n\n"
                              "//~~MOVEMENT\nE\r\n\r\n\n//~~USSD\nF\r\n\r\n\n//~~GPRS\nG";
    // Serialising these texts gives exactly the file's bytes, and reading the file returns the
    // same texts, so such a file stays stable through further saves and opens.
    const SectionTexts texts{"A\r\n\r\n", "B\r\n\r\n", "", "\r\n", "E\r\n\r\n", "F\r\n\r\n", "G"};
    EXPECT_EQ(serialiseDocument(texts), bytes);
    const fs::path path = dir_ / "old.txt";
    writeBytes(path, bytes);
    EXPECT_EQ(openDocument(path).sections, texts);
}

TEST_F(ScriptFileTest, LfOnlyFileKeepsItsBlankLines)
{
    const fs::path path = dir_ / "lf.txt";
    writeBytes(path, "//~~STARTUP\nA = 1\n\nB = 2\n//~~TIMER\nT");
    // The LF before the TIMER marker is the writer's and is dropped, while the blank line inside
    // the section stays.
    EXPECT_EQ(openDocument(path).sections[0], "A = 1\n\nB = 2");
}

TEST_F(ScriptFileTest, AFileWithoutASectionMarkerIsReportedAsSuch)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool hasMarker;
    };
    // Only a known marker, matched by prefix, sets hasSectionMarker; unknown or empty marker names
    // do not, and a file with none still opens, with all sections empty.
    const Case cases[] = {
        {"Note", "Shopping list\nmilk\n", false},
        {"Binary",
         std::string("\x7f"
                     "ELF\0\x01\x02//~~\xff",
                     12),
         false},
        {"UnknownMarkerOnly", "//~~NOTES\nx", false},
        {"Empty", "", false},
        {"Script", "\n//~~STARTUP\nA = 1", true},
        {"MarkerLate", "junk\n//~~GPRSX", true},
    };
    for (const Case& c : cases) {
        const fs::path path = dir_ / (std::string(c.name) + ".txt");
        writeBytes(path, c.bytes);
        const OpenResult r = openDocument(path);
        EXPECT_EQ(r.outcome, OpenOutcome::Opened) << c.name;
        EXPECT_EQ(r.hasSectionMarker, c.hasMarker) << c.name;
        if (!c.hasMarker) {
            EXPECT_EQ(r.sections, SectionTexts{}) << c.name;
        }
    }
}

TEST_F(ScriptFileTest, SaveReplacesTheOldFileAndLeavesNoTemporary)
{
    const fs::path path = dir_ / "keep.txt";
    writeBytes(path, "old contents that are longer than the new ones, much longer, really");
    // These permissions must survive the save, as checked below.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The new contents are shorter, so any leftover tail of the old bytes would show in the
    // comparison.
    ASSERT_EQ(saveDocument(path, lettered()).outcome, SaveOutcome::Saved);
    EXPECT_EQ(readBytes(path), serialiseDocument(lettered()));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(filesIn(dir_), 1u);
}

TEST_F(ScriptFileTest, SaveIntoAMissingFolderReportsFailure)
{
    // Nothing is created along the way: the missing folder stays missing.
    const SaveResult r = saveDocument(dir_ / "missing" / "demo.txt", lettered());
    EXPECT_EQ(r.outcome, SaveOutcome::CannotCreate);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(ScriptFileTest, SaveOverAFolderReportsFailureAndCleansUp)
{
    // A folder in the file's place cannot be replaced; it and its contents stay, and no temporary
    // is left beside it.
    fs::create_directories(dir_ / "taken.txt" / "inside");
    const SaveResult r = saveDocument(dir_ / "taken.txt", lettered());
    EXPECT_EQ(r.outcome, SaveOutcome::CannotReplace);
    EXPECT_TRUE(fs::is_directory(dir_ / "taken.txt" / "inside"));
    EXPECT_EQ(filesIn(dir_), 1u);
}

TEST_F(ScriptFileTest, SaveThroughASymlinkReplacesItsTarget)
{
    const fs::path real = dir_ / "real.txt";
    writeBytes(real, "old");
    fs::create_symlink(real, dir_ / "link.txt");
    // The link stays a link, and the file it points to receives the new bytes.
    ASSERT_EQ(saveDocument(dir_ / "link.txt", lettered()).outcome, SaveOutcome::Saved);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
    EXPECT_EQ(readBytes(real), serialiseDocument(lettered()));
}

TEST_F(ScriptFileTest, OpeningWhatCannotBeReadGivesAnEmptyDocument)
{
    // A missing file, a folder and a device are all refused, and a refusal yields all sections
    // empty.
    const OpenResult missing = openDocument(dir_ / "nothing.txt");
    EXPECT_EQ(missing.outcome, OpenOutcome::CannotOpen);
    EXPECT_EQ(missing.sections, SectionTexts{});
    EXPECT_EQ(openDocument(dir_).outcome, OpenOutcome::CannotOpen);
    EXPECT_EQ(openDocument("/dev/zero").outcome, OpenOutcome::CannotOpen);  // would never end
}

// Saves in a child process as a user who may write `file` but not its folder
// (root drops to nobody for that), with writes capped at `sizeLimit` bytes.
SaveOutcome saveInLockedFolder(const fs::path& file, const SectionTexts& doc, rlim_t sizeLimit = RLIM_INFINITY)
{
    const fs::path folder = file.parent_path();
    constexpr uid_t kNobody = 65534;
    // As root, the file is first handed to the unprivileged user so that user can still write it
    // after the switch; if chown fails, the helper returns CannotReplace without saving.
    if (::geteuid() == 0 && fs::exists(file) && ::chown(file.c_str(), kNobody, kNobody) != 0)
        return SaveOutcome::CannotReplace;
    // The folder becomes readable and enterable by others, so the child can reach the file, but
    // only its owner may write it.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    // Without root, owner write is removed as well, locking the folder for this same user; as
    // root, the switch to the unprivileged user locks it.
    if (::geteuid() != 0)
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
    const pid_t child = ::fork();
    if (child == 0) {
        // Exit codes from 100 up mark a failed switch of user, not a save outcome.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(100);
        if (sizeLimit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of killing
            // Soft and hard limits both cap the size of any file the child writes.
            const rlimit limit{sizeLimit, sizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::_exit(static_cast<int>(saveDocument(file, doc).outcome));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Write permission is restored so later saves and TearDown can work in the folder.
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    // A child killed by a signal, or one that exited with 100 or more, is reported as
    // CannotReplace.
    return WIFEXITED(status) && WEXITSTATUS(status) < 100 ? static_cast<SaveOutcome>(WEXITSTATUS(status))
                                                          : SaveOutcome::CannotReplace;
}

TEST_F(ScriptFileTest, SaveInAFolderThatCannotBeWrittenOverwritesTheFileAndSaysSo)
{
    // The parent must be reachable for the unprivileged user.
    fs::permissions(dir_, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    const fs::path folder = dir_ / "locked";
    fs::create_directories(folder);
    const fs::path path = folder / "demo.txt";
    // Old contents longer than the new ones check that the in-place write cuts the file to the new
    // length.
    writeBytes(path, "old contents that are longer than the new ones, much longer, really, truly longer");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // In the locked folder no temporary can be made beside the file, so the save writes the
    // existing file directly and reports SavedInPlace.
    EXPECT_EQ(saveInLockedFolder(path, lettered()), SaveOutcome::SavedInPlace);
    EXPECT_EQ(readBytes(path), serialiseDocument(lettered())) << "cut to the new length";
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(filesIn(folder), 1u);

    // A write that fails part-way is reported as such, not as saved.
    SectionTexts big = lettered();
    big[0] = std::string(4096, 'X');
    // The 1024-byte cap is below the 4096-byte first section, so the write fails partway through.
    EXPECT_EQ(saveInLockedFolder(path, big, 1024), SaveOutcome::InPlaceFailed);

    // No file to overwrite: nothing can be saved there.
    EXPECT_EQ(saveInLockedFolder(folder / "new.txt", lettered()), SaveOutcome::CannotCreate);
    EXPECT_FALSE(fs::exists(folder / "new.txt"));
}

TEST_F(ScriptFileTest, PipesAreReadOnlyWhenAsked)
{
    const fs::path fifo = dir_ / "script.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Without a writer a window would block here; the refusal comes first.
    EXPECT_EQ(openDocument(fifo).outcome, OpenOutcome::CannotOpen);

    const pid_t writer = ::fork();
    // The child writes the script and closes, which gives the reader end of file.
    if (writer == 0) {
        std::ofstream out(fifo, std::ios::binary);
        out << "//~~TIMER\nT = 1\n";
        out.close();
        ::_exit(0);
    }
    // The child is reaped only after the read: its open of the pipe blocks until this read opens
    // the other end, so waiting first would hang.
    const OpenResult r = openDocument(fifo, OpenSources::FilesAndPipes);
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_EQ(r.outcome, OpenOutcome::Opened);
    // TIMER is the last section here, so its trailing LF is text; only an LF before a marker is
    // the writer's.
    EXPECT_EQ(r.sections[1], "T = 1\n");
    // Even with pipes allowed, devices and folders are still refused.
    for (const fs::path& refused : {fs::path("/dev/zero"), dir_})
        EXPECT_EQ(openDocument(refused, OpenSources::FilesAndPipes).outcome, OpenOutcome::CannotOpen) << refused;
}

TEST_F(ScriptFileTest, OpensOddBytes)
{
    const fs::path path = dir_ / "odd.txt";
    std::string bytes = "//~~GPRS\r";
    // NUL and high bytes right after the marker line must pass through unchanged.
    bytes += std::string("\0\xff\xfe\r\r\r", 6);
    writeBytes(path, bytes);
    const OpenResult r = openDocument(path);
    EXPECT_EQ(r.outcome, OpenOutcome::Opened);
    // The lone CR ends the marker line and swallows nothing: the NUL that
    // follows it is text. Lone CRs become CR LF, each a line break.
    EXPECT_EQ(r.sections[6], std::string("\0\xff\xfe\r\n\r\n\r\n", 9));
}

}  // namespace
}  // namespace tarvolink::workbench
