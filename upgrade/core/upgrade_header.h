#pragma once
// The 256-byte text header of an upgrade file (*.fw): "product,version", read
// as a reply line (field 0 the product word, field 1 the version; quotes
// around a field removed; the text ends at the first NUL or the 256th byte).
// The firmware image follows it unchanged.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvolink::upgrade {

inline constexpr size_t kHeaderBytes = 256;

struct UpgradeHeader {
    std::string product;  // compared exactly, case-sensitive
    std::string version;  // shown, compared by its first character; never a number
};

// Reads the header from the file's first bytes. Fewer than 256 bytes read as
// if zero-filled to 256; bytes past 256 are not looked at.
UpgradeHeader readUpgradeHeader(std::span<const uint8_t> bytes);

// Which program checks the file: the workbench takes "Tarvolink" only; the
// console takes "KipuII" or "Tarvolink" whose version starts as the unit's.
enum class UpgradeProgram { Workbench, Console };

// The acceptance check. `unitVersion` is the unit's "+INFO:Version:" text
// (the console's only; an empty text refuses every file in the console).
bool acceptUpgrade(UpgradeProgram program, const UpgradeHeader& header, std::string_view unitVersion);

}  // namespace tarvolink::upgrade
