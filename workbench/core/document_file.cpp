/*
 * Implements the save-target decision on top of savePathFor and builds the window title from a
 * file name and its modified flag.
 */
#include "workbench/core/document_file.h"

#include "workbench/core/script_file.h"

namespace tarvolink::workbench {

SaveTarget saveTargetFor(const std::filesystem::path& chosen,
                         const std::function<bool(const std::filesystem::path&)>& exists)
{
    SaveTarget target{savePathFor(chosen), false};
    // The user is asked only when savePathFor changed the path and the given check finds the file
    // there; an empty exists function means the user is never asked.
    target.askReplace = target.path != chosen && exists && exists(target.path);
    return target;
}

std::string documentTitle(const std::filesystem::path& path, bool modified)
{
    if (path.empty())
        return std::string(kProgramTitle);
    std::string title = path.filename().string();
    if (modified)
        title.push_back('*');
    title.append(" - ");
    title.append(kProgramTitle);
    return title;
}

}  // namespace tarvolink::workbench
