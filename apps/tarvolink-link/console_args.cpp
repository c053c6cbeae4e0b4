#include "apps/tarvolink-link/console_args.h"

#include <filesystem>
#include <string_view>

#include "apps/common/link_options.h"

namespace tarvolink::link {

namespace {

// "--name VALUE" or "--name=VALUE" at args[i]: sets `value`, removes the
// argument(s) and returns true; false (and args untouched) when args[i] is
// not this option.
bool takeValue(std::vector<std::string>& args, size_t i, std::string_view name, std::optional<std::string>& value,
               bool& missing)
{
    const std::string& arg = args[i];
    if (arg == name) {
        if (i + 1 >= args.size()) {
            missing = true;
            return true;
        }
        value = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        return true;
    }
    if (name.starts_with("--") && arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

}  // namespace

bool takeConsoleOptions(std::vector<std::string>& args, ConsoleOptions& options, std::string& error)
{
    bool formatSeen = false;
    for (size_t i = 0; i < args.size();) {
        if (args[i] == "--")
            break;
        if (args[i] == "--json") {
            if (options.json) {
                error = "--json is given twice";
                return false;
            }
            options.json = true;
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        std::optional<std::string> value;
        bool missing = false;
        if (takeValue(args, i, "--format", value, missing)) {
            if (missing) {
                error = "--format needs a value (csv, gpx, kml or xlsx)";
                return false;
            }
            if (formatSeen) {
                error = "--format is given twice";
                return false;
            }
            formatSeen = true;
            options.format = console::tripFormatFromName(*value);
            if (!options.format) {
                error = "--format takes csv, gpx, kml or xlsx, not \"" + printable(*value) + "\"";
                return false;
            }
            continue;
        }
        if (takeValue(args, i, "-o", value, missing) || takeValue(args, i, "--output", value, missing)) {
            if (missing) {
                error = "-o needs a FILE";
                return false;
            }
            if (options.output) {
                error = "-o is given twice";
                return false;
            }
            if (value->empty()) {
                error = "-o needs a FILE, not an empty name";
                return false;
            }
            options.output = std::move(value);
            continue;
        }
        ++i;
    }
    return true;
}

console::TripFormat tripsFormat(const ConsoleOptions& options)
{
    if (options.format)
        return *options.format;
    if (options.output && *options.output != "-") {
        const std::string extension = std::filesystem::path(*options.output).extension().string();
        if (extension.size() > 1)
            if (const auto named = console::tripFormatFromName(std::string_view(extension).substr(1)))
                return *named;
    }
    return console::TripFormat::Csv;
}

bool checkConsoleOptions(const std::string& command, const ConsoleOptions& options, std::string& error)
{
    if (options.json && command != "status") {
        error = "--json only applies to status";
        return false;
    }
    if ((options.format || options.output) && command != "trips") {
        error = std::string(options.format ? "--format" : "-o") + " only applies to trips";
        return false;
    }
    if (options.format == console::TripFormat::Xlsx && (!options.output || *options.output == "-")) {
        error = "--format xlsx needs -o FILE (a spreadsheet is not written to standard output)";
        return false;
    }
    return true;
}

}  // namespace tarvolink::link
