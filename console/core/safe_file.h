#pragma once
// Replacing a file without ever leaving half of it: the new text goes to a
// temporary file beside the old one ("<name>.~<unique>"), is flushed to disk,
// and is then renamed over it. On failure the old file is untouched. Every
// write has a temporary of its own, so two programs saving the same file at
// once each put a whole file in place, and a temporary left behind by a
// crash is never reused.

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvolink::console {

// A new name "<file>.~<unique>" beside `file` (unique per process and call),
// where new contents are written before they replace `file`.
std::filesystem::path temporaryPathFor(const std::filesystem::path& file);

// Writes `text` completely and puts it in place of `file` (keeping the old
// file's permissions). False with a one-line `error` naming the file and the
// reason; the old file is then as it was and the temporary one is gone.
[[nodiscard]] bool replaceFileContents(const std::filesystem::path& file, std::string_view text, std::string& error);

// Flushes `temporary` (written by someone else) and renames it over `file`;
// removes it on failure.
[[nodiscard]] bool moveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& file,
                                 std::string& error);

}  // namespace tarvolink::console
