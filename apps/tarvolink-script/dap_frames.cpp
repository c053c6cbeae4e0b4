/*
 * Splits an incoming byte stream into message bodies and frames outgoing ones. FrameReader keeps
 * every byte it is fed. next() finds the blank line that ends a header, no more than
 * kMaxHeaderBytes in, then reads a single valid Content-Length and waits until that many body
 * bytes have arrived. A header that cannot be used is cut away by resynchronise, so each later
 * call resumes at the next possible field name.
 */
#include "apps/tarvolink-script/dap_frames.h"

#include <algorithm>
#include <cctype>

namespace tarvolink::script::dap {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kLengthField = "content-length";

bool sameLetters(std::string_view a, std::string_view b)
{
    // Compares two strings of the same length, ignoring the case of letters.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Trims spaces and tabs only, and returns empty for a string made of nothing else.
std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

enum class LengthRead { Missing, Bad, Good };

// The Content-Length of a header block (lines split at CR LF, other fields
// ignored).
LengthRead readLength(std::string_view header, size_t& length)
{
    // A line without a colon makes the whole header Missing, even after a valid length. A second
    // Content-Length makes it Bad. Fields with other names are skipped.
    LengthRead found = LengthRead::Missing;
    while (!header.empty()) {
        // The last line has no CR LF after it, so it ends at the end of the header.
        const size_t end = std::min(header.find("\r\n"), header.size());
        const std::string_view line = header.substr(0, end);
        header.remove_prefix(std::min(end + 2, header.size()));
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return LengthRead::Missing;
        }
        if (!sameLetters(trimmed(line.substr(0, colon)), kLengthField))
            continue;
        const std::string_view digits = trimmed(line.substr(colon + 1));
        // At most 9 digits are accepted, so 999999999 is the largest value and the sum below
        // cannot overflow. For example, "Content-Length: 42" gives 42.
        if (found != LengthRead::Missing || digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return LengthRead::Bad;
        length = 0;
        for (const char c : digits)
            length = length * 10 + static_cast<size_t>(c - '0');
        if (length > kMaxBodyBytes)
            return LengthRead::Bad;
        found = LengthRead::Good;
    }
    return found;
}

}  // namespace

void FrameReader::resynchronise()
{
    // Case-insensitive search for the field name past the first byte.
    for (size_t at = 1; at + kLengthField.size() <= buffer_.size(); ++at) {
        if (sameLetters(std::string_view(buffer_).substr(at, kLengthField.size()), kLengthField)) {
            buffer_.erase(0, at);
            return;
        }
    }
    // Keep a tail that may begin the next field name, but drop at least the
    // first byte so that a short bad header cannot be read again.
    const size_t tail = std::min(buffer_.size(), kLengthField.size() - 1);
    buffer_.erase(0, std::max<size_t>(buffer_.size() - tail, 1));
}

FrameOutcome FrameReader::next(std::string& body)
{
    if (buffer_.empty())
        return FrameOutcome::NeedMore;
    const size_t headerEnd = buffer_.find(kHeaderEnd);
    // Without a header end, the reader keeps waiting while at most kMaxHeaderBytes are held.
    // Beyond that the header counts as overlong.
    if (headerEnd == std::string::npos) {
        if (buffer_.size() <= kMaxHeaderBytes)
            return FrameOutcome::NeedMore;
        resynchronise();
        return FrameOutcome::BadHeader;
    }
    if (headerEnd > kMaxHeaderBytes) {
        resynchronise();
        return FrameOutcome::BadHeader;
    }
    size_t length = 0;
    switch (readLength(std::string_view(buffer_).substr(0, headerEnd), length)) {
    case LengthRead::Missing:
        resynchronise();
        return FrameOutcome::BadHeader;
    case LengthRead::Bad:
        resynchronise();
        return FrameOutcome::BadLength;
    case LengthRead::Good:
        break;
    }
    const size_t start = headerEnd + kHeaderEnd.size();
    // The header stays in the buffer until the whole body has arrived, so the next call parses it
    // again.
    if (buffer_.size() - start < length)
        return FrameOutcome::NeedMore;
    // The body is copied out, and its header and body are removed together, so the buffer starts
    // at the next frame.
    body.assign(buffer_, start, length);
    buffer_.erase(0, start + length);
    return FrameOutcome::Body;
}

std::string frame(std::string_view body)
{
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed += body;
    return framed;
}

}  // namespace tarvolink::script::dap
