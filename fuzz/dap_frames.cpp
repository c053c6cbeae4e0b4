// The debug adapter's frame reader: the first byte sets the chunk size the
// rest arrives in. Bodies stay within bounds, the reader holds no more than
// one frame's worth, and every body read is framed back to itself.
#include <cstdint>
#include <string>
#include <string_view>

#include "apps/tarvolink-script/dap_frames.h"
#include "fuzz_check.h"

using namespace tarvolink::script::dap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t chunk = data[0] % 64 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    FrameReader reader;
    std::string body;
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        reader.feed(bytes.substr(at, chunk));
        for (FrameOutcome o = reader.next(body); o != FrameOutcome::NeedMore; o = reader.next(body)) {
            if (o != FrameOutcome::Body)
                continue;
            CHECK(body.size() <= kMaxBodyBytes);
            FrameReader again;
            again.feed(frame(body));
            std::string back;
            CHECK(again.next(back) == FrameOutcome::Body && back == body && again.pending() == 0);
        }
        CHECK(reader.pending() <= kMaxHeaderBytes + 4 + kMaxBodyBytes + chunk);
    }
    return 0;
}
