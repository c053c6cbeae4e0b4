#pragma once
// UTF-8 for texts that come from the unit or from files: decoding one code
// point at a time and repairing bytes that are no UTF-8.

#include <string>
#include <string_view>

namespace tarvolink::console {

// A byte that starts no valid sequence decodes as this plus the byte, so it
// only ever equals itself.
inline constexpr char32_t kInvalidUtf8 = 0x110000;

// The code point at `i`, advancing `i` past it (by one byte when invalid:
// overlong forms, surrogates and values above U+10FFFF are invalid).
char32_t decodeUtf8(std::string_view text, size_t& i) noexcept;

bool isValidUtf8(std::string_view text) noexcept;

void appendUtf8(std::string& out, char32_t codePoint);

// `text` with every invalid byte replaced by U+FFFD.
std::string validUtf8(std::string_view text);

}  // namespace tarvolink::console
