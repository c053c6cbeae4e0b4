/*
 * Tests the document model behind the editor: section selector names, the modified flag and window
 * title, section texts cut to kSectionTextLimit, the leave, close and save decision helpers, and
 * opening and saving files. Opening takes two steps: readForOpening reads a path into an
 * OpenCandidate that holds the outcome and the questions to put to the user, and
 * ScriptDocument::open then takes it over. Tests that touch files use the ScriptDocumentTest
 * fixture's folder, and the others need no fixture.
 */
#include "workbench/core/script_document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "workbench/core/script_metrics.h"

namespace tarvolink::workbench {
namespace {

namespace fs = std::filesystem;

// Each test's files in a folder of their own, removed with the test.
class ScriptDocumentTest : public ::testing::Test {
protected:
    // The folder is made before each test body runs and removed with all its contents when the
    // fixture is destroyed, so no files pass from one test to the next; dir_ is set before this
    // body runs.
    ScriptDocumentTest() { fs::create_directories(dir_); }
    ~ScriptDocumentTest() override { fs::remove_all(dir_); }

    // Writes in binary mode so line breaks reach the file untranslated, and returns the path for
    // readForOpening.
    fs::path write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The process id keeps test runs that happen at the same time apart; the tests of one run use
    // this name one after another.
    const fs::path dir_ = fs::temp_directory_path() / ("tarvolink-script-document-" + std::to_string(::getpid()));
};

TEST(ScriptDocument, SelectorNamesAndTheirSections)
{
    // A selector is named as its file marker, but for the accelerometer's.
    for (int k = 0; k < engine::kSectionCount; ++k) {
        // substr(4) drops the first four characters, the marker prefix, leaving the section's
        // word.
        const std::string_view word = kSectionMarkers[static_cast<size_t>(k)].substr(4);
        // The MOVEMENT marker's own word is not a selector name; ACC, checked below, is.
        EXPECT_EQ(sectionForName(word), k == engine::MOVEMENT ? -1 : k) << word;
    }
    EXPECT_EQ(sectionForName("ACC"), engine::MOVEMENT);
    // Matching is exact: lower case, an empty name and a trailing space each give -1.
    for (const std::string_view unknown : {"startup", "none", "", "STARTUP "})
        EXPECT_EQ(sectionForName(unknown), -1) << unknown;
}

TEST(ScriptDocument, ModifiedTrackingAndTitle)
{
    ScriptDocument doc;
    // makeNew fills every section with the default texts, selects STARTUP and leaves no path, so
    // leaving needs no question and a save must first ask where to write.
    doc.makeNew();
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(doc.currentSection(), engine::STARTUP);
    EXPECT_EQ(doc.sections(), defaultSectionTexts());
    EXPECT_EQ(doc.title(), "Tarvolink Control");
    EXPECT_EQ(doc.leaveStep(), LeaveStep::Leave);
    EXPECT_EQ(doc.saveStep(), SaveStep::AskPath);

    // Storing the editor's text is no edit; an edit is.
    doc.setCurrentText("X = 1");
    EXPECT_FALSE(doc.isModified());
    doc.markModified();
    EXPECT_TRUE(doc.isModified());
    // Only a modified document asks whether to save changes before leaving.
    EXPECT_EQ(doc.leaveStep(), LeaveStep::AskSaveChanges);

    // makeNew clears the modified flag again and puts the default texts back.
    doc.makeNew();
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(doc.sectionText(engine::STARTUP), defaultSectionTexts()[0]);
}

TEST(ScriptDocument, SectionTextsAreCutToWhatASectionHolds)
{
    ScriptDocument doc;
    // A default-constructed document has no current section, so the editor's text is dropped and
    // every section stays empty.
    doc.setCurrentText("no section shown");
    EXPECT_EQ(doc.sections(), SectionTexts{});
    doc.setCurrentSection(engine::SMS);
    // Five characters over the limit: the stored text is cut to exactly kSectionTextLimit.
    doc.setCurrentText(std::string(kSectionTextLimit + 5, 'a'));
    EXPECT_EQ(doc.sectionText(engine::SMS).size(), kSectionTextLimit);
    // Section 7 is past the last section, so nothing is stored; an out-of-range selection becomes
    // -1, and section -1 reads as empty.
    doc.setSectionText(7, "ignored");
    doc.setCurrentSection(9);
    EXPECT_EQ(doc.currentSection(), -1);
    EXPECT_EQ(doc.sectionText(-1), "");
}

TEST(ScriptDocument, LeavingAfterTheSaveChangesAnswer)
{
    EXPECT_EQ(leaveActionFor(SaveChangesAnswer::Save), LeaveAction::SaveFirst);
    EXPECT_EQ(leaveActionFor(SaveChangesAnswer::Discard), LeaveAction::Leave);
    EXPECT_EQ(leaveActionFor(SaveChangesAnswer::Cancel), LeaveAction::Stay);
}

TEST(ScriptDocument, ClosingWaitsForARunAndATransfer)
{
    // A running program must end first, whatever the transfer does; only without a run does a
    // transfer make the close wait.
    EXPECT_EQ(closeStep(true, false), CloseStep::EndRunFirst);
    EXPECT_EQ(closeStep(true, true), CloseStep::EndRunFirst);
    EXPECT_EQ(closeStep(false, true), CloseStep::AfterTransfer);
    EXPECT_EQ(closeStep(false, false), CloseStep::LeaveDocument);
}

TEST(ScriptDocument, TheProgramAsTheEditorShowsIt)
{
    ScriptDocument doc;
    doc.makeNew();
    doc.setCurrentSection(engine::TIMER);
    const std::string longText(kSectionTextLimit + 1, 'x');
    SectionTexts expected = defaultSectionTexts();
    expected[engine::TIMER] = longText;
    // The editor's text lands uncut in the current section of a returned copy, while the
    // document's own texts stay unchanged.
    EXPECT_EQ(doc.sectionsWithEditorText(longText), expected);
    EXPECT_EQ(doc.sections(), defaultSectionTexts());
    doc.setCurrentSection(-1);
    // With no section selected the editor's text goes nowhere.
    EXPECT_EQ(doc.sectionsWithEditorText("ignored"), defaultSectionTexts());
}

TEST_F(ScriptDocumentTest, OpenOutcomesAndTheirQuestions)
{
    // One character over the limit, enough to make the reader offer to cut.
    const std::string longText(kSectionTextLimit + 1, 'x');
    struct Case {
        const char* name;
        std::string bytes;  // empty: no file
        OpenOutcome outcome;
        bool asksNotAScript;
        bool asksCut;
        std::string summary;
    };
    // The note has no marker, so it opens but asks whether it is a script; the long case lists
    // each overlong section with its length before cutting.
    const Case cases[] = {
        {"script", "//~~STARTUP\nA = 1\n//~~TIMER\nB = 2\n", OpenOutcome::Opened, false, false, ""},
        {"note", "shopping list\n", OpenOutcome::Opened, true, false, ""},
        {"missing", "", OpenOutcome::CannotOpen, false, false, ""},
        {"long", "//~~TIMER\n" + longText + "\n//~~GPRS\n" + longText, OpenOutcome::Opened, false, true,
         "TIMER (49152 characters), GPRS (49152 characters)"},
    };
    for (const Case& c : cases) {
        const fs::path path = c.bytes.empty() ? dir_ / "missing.txt" : write(std::string(c.name) + ".txt", c.bytes);
        const OpenCandidate read = readForOpening(path);
        EXPECT_EQ(read.outcome, c.outcome) << c.name;
        EXPECT_EQ(read.asksNotAScript(), c.asksNotAScript) << c.name;
        EXPECT_EQ(read.asksCutOverlong(), c.asksCut) << c.name;
        EXPECT_EQ(read.overlongSummary(), c.summary) << c.name;
    }
}

TEST_F(ScriptDocumentTest, OpeningTakesTheFileAsItsRulesSay)
{
    ScriptDocument doc;
    doc.makeNew();
    doc.markModified();

    // A file that cannot be opened leaves the document as it was.
    EXPECT_EQ(doc.open(readForOpening(dir_ / "missing.txt")), OpenOutcome::CannotOpen);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.sections(), defaultSectionTexts());

    // The last section has no trailing line break, so its text reads back without one.
    const fs::path script = write("script.txt", "//~~STARTUP\nA = 1\n//~~SMS\nB = 2");
    EXPECT_EQ(doc.open(readForOpening(script)), OpenOutcome::Opened);
    EXPECT_EQ(doc.path(), script);
    EXPECT_FALSE(doc.isModified());
    // Opening a script selects STARTUP, clears the modified flag and puts the file name in the
    // title.
    EXPECT_EQ(doc.currentSection(), engine::STARTUP);
    EXPECT_EQ(doc.sectionText(engine::STARTUP), "A = 1");
    EXPECT_EQ(doc.sectionText(engine::SMS), "B = 2");
    EXPECT_EQ(doc.title(), "script.txt - Tarvolink Control");

    // No script: untitled, so that no save replaces it unasked.
    EXPECT_EQ(doc.open(readForOpening(write("note.txt", "a note"))), OpenOutcome::Opened);
    EXPECT_TRUE(doc.path().empty());
    EXPECT_EQ(doc.sections(), SectionTexts{});
    EXPECT_EQ(doc.saveStep(), SaveStep::AskPath);

    // Cut sections are a change the file does not hold yet.
    const fs::path overlong = write("long.txt", "//~~TIMER\n" + std::string(kSectionTextLimit + 3, 'x'));
    EXPECT_EQ(doc.open(readForOpening(overlong)), OpenOutcome::Opened);
    EXPECT_EQ(doc.sectionText(engine::TIMER).size(), kSectionTextLimit);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.path(), overlong);
    // The asterisk after the file name marks the cut as unsaved.
    EXPECT_EQ(doc.title(), "long.txt* - Tarvolink Control");
}

TEST_F(ScriptDocumentTest, SaveAndOpenAgainGivesBackTheTexts)
{
    ScriptDocument doc;
    doc.makeNew();
    // Blank lines, trailing breaks and CR LF pairs check that saving and reopening give back the
    // texts byte for byte.
    doc.setSectionText(engine::TIMER, "A = 1\n\nB = 2\n\n");
    doc.setSectionText(engine::USSD, "\r\nX\r\n");
    doc.markModified();
    const SaveResult saved = doc.saveTo(dir_ / "trip.txt");
    EXPECT_EQ(saved.outcome, SaveOutcome::Saved);
    EXPECT_EQ(doc.path(), dir_ / "trip.txt");
    EXPECT_FALSE(doc.isModified());
    // Once saved, the document has its own file, so the next save writes there without asking for
    // a path.
    EXPECT_EQ(doc.saveStep(), SaveStep::WriteOwnFile);

    ScriptDocument again;
    EXPECT_EQ(again.open(readForOpening(doc.path())), OpenOutcome::Opened);
    EXPECT_EQ(again.sections(), doc.sections());
}

TEST_F(ScriptDocumentTest, AFailedSaveKeepsNameAndChanges)
{
    ScriptDocument doc;
    doc.makeNew();
    doc.markModified();
    // The folder does not exist, so the file cannot be created.
    const SaveResult failed = doc.saveTo(dir_ / "no-folder" / "demo.txt");
    EXPECT_EQ(failed.outcome, SaveOutcome::CannotCreate);
    EXPECT_FALSE(saveFailureReason(failed.outcome).empty());
    // Path and modified flag stay as before, so the changes are not lost and the next save still
    // asks where to write.
    EXPECT_TRUE(doc.path().empty());
    EXPECT_TRUE(doc.isModified());
    // Success outcomes give an empty reason, failures a non-empty one.
    EXPECT_TRUE(saveFailureReason(SaveOutcome::Saved).empty());
    EXPECT_TRUE(saveFailureReason(SaveOutcome::SavedInPlace).empty());
}

}  // namespace
}  // namespace tarvolink::workbench
