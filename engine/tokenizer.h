#pragma once
// In-place scanner over one section of the program text. A token is a kind
// and the offset where it starts; values are read from the text on demand.
// Reads are bounded by `end` (the section's NUL or the end of the image), so
// nothing past a section is ever touched, even for truncated references.

#include <cstddef>
#include <cstdint>

#include "engine/token_kinds.h"

namespace tarvolink::engine {

class Tokenizer {
public:
    // Starts scanning text[begin, end); text[end] is never read.
    void reset(const char* text, size_t begin, size_t end);

    TokenKind nextToken();
    // Value of the current number token (32-bit float).
    float numberValue() const;

    void skipPast(TokenKind k);
    void skipUntil(TokenKind a, TokenKind b);
    void skipBlock();

    // Character at an offset, NUL at or past the end.
    char at(size_t pos) const { return pos < end_ ? text_[pos] : '\0'; }
    // Slot number of a "#xx"/"$xx" reference at `pos`; -1 when the reference
    // is cut short by the end of the section.
    int referenceSlot(size_t pos) const;

    // Ends the scan for good: the text is treated as ending at the current
    // token, which becomes kind none.
    void halt()
    {
        end_ = tokenStart < end_ ? tokenStart : end_;
        scanPos = end_;
        kind = TokenKind::None;
    }

    const char* text() const { return text_; }
    size_t begin() const { return begin_; }
    size_t end() const { return end_; }

    // The cursor, read and adjusted directly by the parser.
    size_t tokenStart = 0;
    size_t scanPos = 0;
    TokenKind kind = TokenKind::None;
    TokenKind previousKind = TokenKind::None;
    int line = 0;

private:
    void classify();

    const char* text_ = "";
    size_t begin_ = 0;
    size_t end_ = 0;
};

// Digit value of a reference character: '0'..'9' -> 0..9, letters of either
// case -> 10.., anything else lands outside 0..15.
int referenceDigit(unsigned char c);

}  // namespace tarvolink::engine
