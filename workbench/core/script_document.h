#pragma once
// The script being edited: its seven section texts, the file they belong to,
// whether they hold unsaved changes and which section the editor shows. New,
// Open and Save follow script_file.h's file rules; where one of them needs
// the user's word first (a file that is no script, sections to be cut,
// unsaved changes), the document says so and the window asks.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/core/script_file.h"

namespace tarvolink::workbench {

// The section a selector's name stands for: "STARTUP", "TIMER", "CALL",
// "SMS", "USSD", "GPRS", "ACC" (MOVEMENT); -1 for any other name.
int sectionForName(std::string_view name);

// Why a save failed, as the window's message goes on after "Cannot save
// FILE: "; empty for a save that succeeded.
std::string_view saveFailureReason(SaveOutcome outcome);

// A file read for opening, before the document takes it.
struct OpenCandidate {
    OpenOutcome outcome = OpenOutcome::CannotOpen;
    std::filesystem::path path;
    SectionTexts sections;
    bool hasSectionMarker = false;
    std::vector<int> overlong;  // sections longer than a section holds: cut when taken

    // The questions before taking it, in this order: opening a file that is
    // no script (it opens untitled), cutting its overlong sections.
    bool asksNotAScript() const { return outcome != OpenOutcome::CannotOpen && !hasSectionMarker; }
    bool asksCutOverlong() const { return outcome != OpenOutcome::CannotOpen && !overlong.empty(); }
    // "STARTUP (49152 characters), SMS (60000 characters)".
    std::string overlongSummary() const;
};

[[nodiscard]] OpenCandidate readForOpening(const std::filesystem::path& path);

// Leaving the document (New, Open, Exit, closing the window).
enum class LeaveStep { Leave, AskSaveChanges };
enum class SaveChangesAnswer { Save, Discard, Cancel };
enum class LeaveAction { SaveFirst, Leave, Stay };
LeaveAction leaveActionFor(SaveChangesAnswer answer);

// A request to close the window. A section run waiting inside WAIT sits on
// the window's stack: the run ends first and the close is asked again once
// the wait has returned. A transfer to the unit runs there too: the window
// closes once it has ended. Otherwise the document is left (LeaveStep).
enum class CloseStep { EndRunFirst, AfterTransfer, LeaveDocument };
CloseStep closeStep(bool sectionRunning, bool transferRunning);

// Save: to the document's own file, or, untitled, to a name asked for.
enum class SaveStep { WriteOwnFile, AskPath };

class ScriptDocument {
public:
    const SectionTexts& sections() const { return sections_; }
    // Empty for numbers outside 0..6.
    const std::string& sectionText(int section) const;
    // Cut to the most a section holds (only bytes that came through a load
    // can pass it). Numbers outside 0..6 are ignored.
    void setSectionText(int section, std::string text);
    // The editor's text goes to the current section; nothing without one.
    void setCurrentText(std::string text) { setSectionText(current_, std::move(text)); }

    // The texts with the current section's replaced by the editor's
    // (uncut), as the program would be built from them now.
    SectionTexts sectionsWithEditorText(std::string editorText) const;

    // 0..6, or -1 while no section is shown (any other number is taken as -1).
    int currentSection() const { return current_; }
    void setCurrentSection(int section);

    // Empty while untitled.
    const std::filesystem::path& path() const { return path_; }
    bool isModified() const { return modified_; }
    void markModified() { modified_ = true; }
    // As documentTitle() gives it.
    std::string title() const;

    // Empty texts, untitled, unchanged, no section shown.
    void clear();
    // The new document's texts, untitled, unchanged, STARTUP shown.
    void makeNew();
    // Takes a file read by readForOpening (the questions it asks answered
    // yes): overlong sections are cut, which counts as a change; a file
    // without a section marker opens untitled, so no save replaces it
    // unasked; STARTUP is shown. CannotOpen leaves the document as it is;
    // ReadFailed: the part read is taken.
    [[nodiscard]] OpenOutcome open(OpenCandidate candidate);

    SaveStep saveStep() const { return path_.empty() ? SaveStep::AskPath : SaveStep::WriteOwnFile; }
    // Writes the texts to `path` (saveDocument); once written, that file is
    // the document's and nothing is unsaved.
    [[nodiscard]] SaveResult saveTo(const std::filesystem::path& path);

    LeaveStep leaveStep() const { return modified_ ? LeaveStep::AskSaveChanges : LeaveStep::Leave; }

private:
    SectionTexts sections_;
    std::filesystem::path path_;
    int current_ = -1;
    bool modified_ = false;
};

}  // namespace tarvolink::workbench
