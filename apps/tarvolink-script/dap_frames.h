#pragma once
// Debug Adapter Protocol framing: "Content-Length: N\r\n\r\n" and N bytes of
// JSON. The reader takes bytes as they come and hands out whole bodies; a
// malformed header is dropped up to the next "Content-Length" so the stream
// goes on. Header and body sizes are bounded; nothing throws.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvolink::script::dap {

inline constexpr size_t kMaxHeaderBytes = 1024;
inline constexpr size_t kMaxBodyBytes = 1024 * 1024;

enum class FrameOutcome {
    Body,       // a whole body was taken
    NeedMore,   // nothing whole yet
    BadHeader,  // a header without a Content-Length, or an overlong one: dropped
    BadLength,  // a Content-Length that is no number or over kMaxBodyBytes: header dropped
};

class FrameReader {
public:
    void feed(std::string_view bytes) { buffer_.append(bytes); }
    // The next body into `body`, or what went wrong. Call until NeedMore.
    [[nodiscard]] FrameOutcome next(std::string& body);
    // Bytes held that make no whole frame yet.
    size_t pending() const { return buffer_.size(); }

private:
    // Drops the bad header: up to the next "Content-Length" after its start.
    void resynchronise();

    std::string buffer_;
};

// A body framed for sending.
std::string frame(std::string_view body);

}  // namespace tarvolink::script::dap
