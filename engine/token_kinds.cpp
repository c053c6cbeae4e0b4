/*
 * Gives token kinds the names that error reports quote, and tells keyword words apart from
 * variable names.
 */
#include "engine/token_kinds.h"

namespace tarvolink::engine {

std::string_view tokenKindName(TokenKind kind)
{
    // Indexed by kind number. Entries 0, 25 and 26 (None, end of statement, end of text) and every
    // entry from 36 on are empty.
    static constexpr std::array<std::string_view, kTokenKindCount> names{
        "",         "IF",
        "THEN",     "ELSE",
        "BEGIN",    "END",
        "comment",  "=",
        "!=",       "<",
        "<=",       ">",
        ">=",       "+",
        "-",        "++",
        "--",       "&",
        "|",        "^",
        "AND",      "OR",
        "*",        "/",
        "%",        "",
        "",         "string",
        "number",   "(",
        ")",        ",",
        "variable", "string variable",
        "sendSMS",  "makeCall",
        // 36..63 carry no name
    };
    const auto index = static_cast<size_t>(kind);
    return index < names.size() ? names[index] : std::string_view{};
}

bool isKeywordName(std::string_view word)
{
    // Only a word starting with A..Z can match, which keeps symbol entries such as "&&" out;
    // callers pass the word already upper-cased.
    if (word.empty() || word[0] < 'A' || word[0] > 'Z')
        return false;
    for (const auto& k : kKeywordTable)
        if (k.text == word)
            return true;
    return false;
}

}  // namespace tarvolink::engine
