#pragma once
// The programs' version, from the project's (CMake sets TARVOLINK_VERSION).

#include <string>
#include <string_view>

namespace tarvolink {

inline constexpr std::string_view kVersion = TARVOLINK_VERSION;

// What --version prints: "<program> <version>" and a line end.
inline std::string versionLine(std::string_view program)
{
    return std::string(program) + " " + std::string(kVersion) + "\n";
}

}  // namespace tarvolink
