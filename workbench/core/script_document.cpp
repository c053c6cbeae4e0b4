/*
 * Implements ScriptDocument along with the helpers the window uses to choose its dialogs: section
 * names to numbers, save-failure messages, and the save-changes and close decisions. Opening takes
 * two steps: readForOpening reads the file and lists the overlong sections, the window asks its
 * questions, and then open takes the candidate. Section texts are cut to kSectionTextLimit in
 * setSectionText and in open. The path and the modified flag change only through clear, open and a
 * successful saveTo.
 */
#include "workbench/core/script_document.h"

#include <array>
#include <utility>

#include "workbench/core/document_file.h"
#include "workbench/core/script_metrics.h"

namespace tarvolink::workbench {

int sectionForName(std::string_view name)
{
    // The match is exact and case-sensitive, so "timer" gives -1; "ACC" stands for the MOVEMENT
    // section.
    static constexpr std::array<std::pair<std::string_view, int>, engine::kSectionCount> kNames{{
        {"STARTUP", engine::STARTUP},
        {"TIMER", engine::TIMER},
        {"CALL", engine::CALL},
        {"SMS", engine::SMS},
        {"USSD", engine::USSD},
        {"GPRS", engine::GPRS},
        {"ACC", engine::MOVEMENT},
    }};
    for (const auto& [word, section] : kNames)
        if (word == name)
            return section;
    return -1;
}

std::string_view saveFailureReason(SaveOutcome outcome)
{
    switch (outcome) {
    case SaveOutcome::CannotCreate:
        return "no file can be created in its folder (missing folder or no permission)";
    case SaveOutcome::WriteFailed:
        return "writing the file failed (is the disk full?)";
    case SaveOutcome::CannotReplace:
        return "the existing file could not be replaced";
    case SaveOutcome::InPlaceFailed:
        return "overwriting the file in place failed part-way; it may now be incomplete, save again elsewhere";
    case SaveOutcome::Saved:
    case SaveOutcome::SavedInPlace:
        break;
    }
    // Successful outcomes, and any value outside the cases, give an empty reason.
    return {};
}

std::string OpenCandidate::overlongSummary() const
{
    std::string text;
    // overlong holds section numbers; each adds the name (the marker minus its first four
    // characters) and the uncut length.
    for (const int k : overlong) {
        if (!text.empty())
            text += ", ";
        text += kSectionMarkers[static_cast<size_t>(k)].substr(4);
        text += " (" + std::to_string(sections[static_cast<size_t>(k)].size()) + " characters)";
    }
    return text;
}

OpenCandidate readForOpening(const std::filesystem::path& path)
{
    OpenResult read = openDocument(path);
    OpenCandidate candidate{read.outcome, path, std::move(read.sections), read.hasSectionMarker, {}};
    // The overlong list is built from the texts as read, before any cut, so the summary shows
    // their full lengths.
    candidate.overlong = overlongSections(candidate.sections);
    return candidate;
}

LeaveAction leaveActionFor(SaveChangesAnswer answer)
{
    switch (answer) {
    case SaveChangesAnswer::Save:
        return LeaveAction::SaveFirst;
    case SaveChangesAnswer::Discard:
        return LeaveAction::Leave;
    case SaveChangesAnswer::Cancel:
        break;
    }
    // Cancel, and any value outside the cases, keeps the user in the document.
    return LeaveAction::Stay;
}

CloseStep closeStep(bool sectionRunning, bool transferRunning)
{
    // A running section is checked first: it must end before a transfer or leaving the document is
    // considered.
    if (sectionRunning)
        return CloseStep::EndRunFirst;
    if (transferRunning)
        return CloseStep::AfterTransfer;
    return CloseStep::LeaveDocument;
}

SectionTexts ScriptDocument::sectionsWithEditorText(std::string editorText) const
{
    SectionTexts texts = sections_;
    // With no section shown, the stored texts are returned unchanged and editorText is dropped.
    if (isSectionNumber(current_))
        texts[static_cast<size_t>(current_)] = std::move(editorText);
    return texts;
}

const std::string& ScriptDocument::sectionText(int section) const
{
    return sectionTextOf(sections_, section);
}

void ScriptDocument::setSectionText(int section, std::string text)
{
    if (!isSectionNumber(section))
        return;
    // Longer text is truncated to the limit, not rejected.
    if (text.size() > kSectionTextLimit)
        text.resize(kSectionTextLimit);
    sections_[static_cast<size_t>(section)] = std::move(text);
}

void ScriptDocument::setCurrentSection(int section)
{
    current_ = isSectionNumber(section) ? section : -1;
}

std::string ScriptDocument::title() const
{
    return documentTitle(path_, modified_);
}

void ScriptDocument::clear()
{
    sections_ = {};
    path_.clear();
    current_ = -1;
    modified_ = false;
}

void ScriptDocument::makeNew()
{
    clear();
    sections_ = defaultSectionTexts();
    current_ = engine::STARTUP;
}

OpenOutcome ScriptDocument::open(OpenCandidate candidate)
{
    // Returning before clear() leaves the current document untouched.
    if (candidate.outcome == OpenOutcome::CannotOpen)
        return candidate.outcome;
    clear();
    for (const int k : candidate.overlong)
        candidate.sections[static_cast<size_t>(k)].resize(kSectionTextLimit);
    sections_ = std::move(candidate.sections);
    // Without a section marker the path stays empty from clear(), so saveStep asks for a path.
    if (candidate.hasSectionMarker)
        path_ = std::move(candidate.path);
    current_ = engine::STARTUP;
    // Cutting a section counts as an unsaved change.
    modified_ = !candidate.overlong.empty();
    return candidate.outcome;
}

SaveResult ScriptDocument::saveTo(const std::filesystem::path& path)
{
    SaveResult result = saveDocument(path, sections_);
    // Either successful outcome adopts the path saveDocument reports; a failure keeps the old path
    // and the modified flag.
    if (result.outcome == SaveOutcome::Saved || result.outcome == SaveOutcome::SavedInPlace) {
        path_ = result.path;
        modified_ = false;
    }
    return result;
}

}  // namespace tarvolink::workbench
