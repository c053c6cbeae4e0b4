#pragma once
// Script files: the seven section texts in one text file, each introduced by
// a marker line ("//~~STARTUP" ... "//~~GPRS"). Writing is byte-exact and
// atomic; reading accepts any bytes and never fails hard.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/program_image.h"

namespace tarvolink::workbench {

using SectionTexts = std::array<std::string, engine::kSectionCount>;

// "//~~STARTUP", "//~~TIMER", "//~~CALL", "//~~SMS", "//~~MOVEMENT",
// "//~~USSD", "//~~GPRS", by section number.
extern const std::array<std::string_view, engine::kSectionCount> kSectionMarkers;

// Whether `section` numbers one of the seven sections (0..6).
inline bool isSectionNumber(int section)
{
    return section >= 0 && section < engine::kSectionCount;
}

// A section's text; empty for numbers outside 0..6.
const std::string& sectionTextOf(const SectionTexts& sections, int section);

// The texts of a new document (line breaks are single LFs).
SectionTexts defaultSectionTexts();

// The file a name typed in the save dialog means: ".txt" appended when the
// file name holds no "." ("/scripts/demo" -> "/scripts/demo.txt",
// "/home/j.doe/demo" -> "/home/j.doe/demo.txt", "demo.bas" unchanged);
// folders do not count. A document's own file is saved under its name.
std::filesystem::path savePathFor(const std::filesystem::path& path);

// The file's bytes: "\n//~~STARTUP\n", section 0, "\n//~~TIMER\n", section 1,
// ... "\n//~~GPRS\n", section 6, each text as held, nothing translated.
std::string serialiseDocument(const SectionTexts& sections);

enum class SaveOutcome {
    Saved,
    SavedInPlace,   // saved by overwriting the target itself (see saveDocument)
    CannotCreate,   // no temporary file could be made beside the target, nor the target written
    WriteFailed,    // writing or flushing the temporary file failed; the target is untouched
    InPlaceFailed,  // overwriting the target itself failed part-way: it may now hold a broken document
    CannotReplace,  // the temporary file could not be renamed over the target
};

struct SaveResult {
    SaveOutcome outcome;
    std::filesystem::path path;  // the path written
};

// Writes the document to `path`, as named. The bytes go to a new temporary
// file beside the target, which then replaces the target by a rename (with
// the target's permissions), so the old file stays whole on any failure; the
// temporary file is removed then. Where no temporary file can be made (a
// folder the user may not write) but the target exists and may be written,
// the target itself is overwritten: SavedInPlace, or InPlaceFailed when that
// write fails. A symbolic link as target is followed: the file it names is
// replaced.
[[nodiscard]] SaveResult saveDocument(const std::filesystem::path& path, const SectionTexts& sections);

// Line breaks as the editor and the minimiser take them. A line break is
// CR LF, LF CR, LF or CR, read from the left (LF LF and CR CR are two;
// "\n\r\n" is LF CR, then LF). A lone CR becomes CR LF; every other byte,
// the other line breaks included, stays as it is.
std::string normaliseLineBreaks(std::string_view bytes);

// Splits normalised text at its "//~~" markers. A marker line is recognised
// by prefix, in section order ("//~~SMSX" is the SMS marker); it ends at its
// first line break (CR LF, LF, a lone CR, or LF CR followed by a byte other
// than LF), and the section's text runs from there to the next "//~~". The
// one line break that ends the text right before a marker is the writer's,
// not the section's, and is dropped. A later marker of the same section
// wins. Unknown markers and the text after them up to the next "//~~" are
// dropped; text before the first marker too. Sections that no marker names
// stay empty. A save and open gives the texts back byte for byte:
// splitSections(normaliseLineBreaks(serialiseDocument(s))) == s for every s
// splitSections gives, and for texts without "//~~" that
// normaliseLineBreaks leaves as they are.
SectionTexts splitSections(std::string_view text);

// Whether the text holds a known section marker anywhere.
bool holdsSectionMarker(std::string_view text);

enum class OpenOutcome {
    Opened,
    CannotOpen,  // missing, unreadable or of a kind not read: the document is empty
    ReadFailed,  // reading stopped early: what was read is used
};

// What openDocument reads besides regular files. A window opens regular files
// only (a pipe without a writer would block it); a command line also reads
// pipes and FIFOs ("run /dev/stdin", process substitution). Folders and
// devices are never read (/dev/zero would never end).
enum class OpenSources { RegularFiles, FilesAndPipes };

struct OpenResult {
    OpenOutcome outcome;
    SectionTexts sections;
    bool hasSectionMarker = false;  // false: no script file (a note, a binary file); every section is empty
};

// Reads a script file: normaliseLineBreaks, then splitSections.
[[nodiscard]] OpenResult openDocument(const std::filesystem::path& path,
                                      OpenSources sources = OpenSources::RegularFiles);

}  // namespace tarvolink::workbench
