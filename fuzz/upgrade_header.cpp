// Reads the start of an upgrade file as its header and runs both programs'
// acceptance checks on it; the fields must be plain text of the header and
// the checks must agree with their rules.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "upgrade/core/upgrade_header.h"

namespace {

using namespace tarvolink::upgrade;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkField(const std::string& field)
{
    check(field.size() <= kHeaderBytes);
    check(field.find_first_of(std::string_view(",\r\n\0", 4)) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The last byte, when there is one, stands for the unit's version text.
    const std::string unitVersion = size > 0 ? std::string(1, static_cast<char>(data[size - 1])) : std::string();
    const UpgradeHeader header = readUpgradeHeader({data, size});
    checkField(header.product);
    checkField(header.version);

    // Bytes past the header and zero padding up to it change nothing.
    std::vector<uint8_t> padded(data, data + std::min(size, kHeaderBytes));
    padded.resize(kHeaderBytes, 0);
    const UpgradeHeader again = readUpgradeHeader(padded);
    check(again.product == header.product && again.version == header.version);

    check(acceptUpgrade(UpgradeProgram::Workbench, header, unitVersion) == (header.product == "Tarvolink"));
    if (acceptUpgrade(UpgradeProgram::Console, header, unitVersion)) {
        check(header.product == "Tarvolink" || header.product == "KipuII");
        check(!header.version.empty() && !unitVersion.empty() && header.version[0] == unitVersion[0]);
    }
    return 0;
}
