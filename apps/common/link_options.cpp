/*
 * Moves the virtual-unit option from a program's argument list into LinkOptions. It also renders
 * text with its control bytes escaped, so the text fits on a one-line message.
 */
#include "apps/common/link_options.h"

namespace tarvolink::link {

bool takeLinkOptions(std::vector<std::string>& args, LinkOptions& options, std::string& error)
{
    std::vector<std::string> rest;
    rest.reserve(args.size());
    bool seen = false;
    bool afterSeparator = false;
    for (const auto& arg : args) {
        // The separator itself stays in the rest, so the later parse still sees where the options
        // end.
        if (!afterSeparator && arg == "--")
            afterSeparator = true;
        const std::string_view view(arg);
        const bool bare = view == kVirtualUnitOption;
        // An argument such as "--virtual-units" matches neither form and stays in the rest.
        // "--virtual-unit=" is the fault form with empty faults.
        const bool withFaults = view.starts_with(kVirtualUnitOption) && view.size() > kVirtualUnitOption.size() &&
                                view[kVirtualUnitOption.size()] == '=';
        if (afterSeparator || (!bare && !withFaults)) {
            rest.push_back(arg);
            continue;
        }
        if (seen) {
            error = "--virtual-unit given more than once";
            return false;
        }
        seen = true;
        options.virtualUnit = true;
        options.faults = withFaults ? std::string(view.substr(kVirtualUnitOption.size() + 1)) : std::string();
    }
    // This is reached only without an error: when the option is repeated, `args` is left as it
    // was.
    args = std::move(rest);
    return true;
}

std::string printable(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A tab (0x09) becomes \x09, while bytes from 0x80 upward are copied unchanged.
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace tarvolink::link
