#pragma once
// The window's file decisions, without the window: which file a save writes
// and whether the user must be asked first, and the window title.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tarvolink::workbench {

inline constexpr std::string_view kProgramTitle = "Tarvolink Control";

struct SaveTarget {
    std::filesystem::path path;  // what saveDocument will write (savePathFor)
    bool askReplace = false;     // it exists and the save dialog asked about another name
};

// For the path a save dialog returned (the dialog itself asked before
// replacing that path): the file written is savePathFor(chosen); when ".txt"
// was appended and that file exists, the user has not been asked about it.
SaveTarget saveTargetFor(const std::filesystem::path& chosen,
                         const std::function<bool(const std::filesystem::path&)>& exists);

// "demo.txt - Tarvolink Control", "demo.txt* - Tarvolink Control" with
// unsaved changes; "Tarvolink Control" without a file. `path` is the file's
// full path; the title shows its name.
std::string documentTitle(const std::filesystem::path& path, bool modified);

}  // namespace tarvolink::workbench
