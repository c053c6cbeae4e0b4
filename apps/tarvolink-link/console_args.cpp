/*
 * Picks the format for trips: the explicit option first, then the output file's extension, then
 * CSV.
 */
#include "apps/tarvolink-link/console_args.h"

#include <filesystem>
#include <string_view>

namespace tarvolink::link {

console::TripFormat tripsFormat(const ConsoleOptions& options)
{
    if (options.format)
        return *options.format;
    if (options.output && *options.output != "-") {
        const std::string extension = std::filesystem::path(*options.output).extension().string();
        // extension() keeps the dot, so "out.gpx" gives ".gpx" and substr(1) passes "gpx"; a lone
        // "." is skipped.
        if (extension.size() > 1)
            if (const auto named = console::tripFormatFromName(std::string_view(extension).substr(1)))
                return *named;
    }
    return console::TripFormat::Csv;
}

}  // namespace tarvolink::link
