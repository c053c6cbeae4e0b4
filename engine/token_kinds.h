#pragma once
// Token kinds of the script language and the keyword table shared by the
// tokenizer (which scans minimised text) and the minimiser (which tells
// keywords from variable names). Kind numbers are part of the language:
// the interpreter dispatches on ranges of them and error reports quote names.

#include <array>
#include <cstdint>
#include <string_view>

namespace tarvolink::engine {

enum class TokenKind : uint8_t {
    None = 0,
    If,
    Then,
    Else,
    Begin,
    End,
    Comment,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Plus,
    Minus,
    PlusPlus,
    MinusMinus,
    BitAnd,
    BitOr,
    BitXor,
    And,
    Or,
    Multiply,
    Divide,
    Modulo,
    EndOfStatement,
    EndOfText,
    String,
    Number,
    LeftParen,
    RightParen,
    Comma,
    Variable,
    StringVariable,
    SendSms,
    MakeCall,
    ReplyUssd,
    ConnectWeb,
    SendData,
    AccelCalibrate,
    Substring,
    StringPos,
    StringLength,
    FlashWriteValue,
    FlashWriteString,
    FlashReadValue,
    FlashReadString,
    DeviceId,
    Random,
    Randomize,
    DistanceFrom,
    CrcDow,
    Wait,
    I2cStart,
    I2cStop,
    I2cWrite,
    I2cRead,
    OwReset,
    OwSearchRom,
    OwWrite,
    OwRead,
    SbRead,
    SbNextValue,
    Return,
};

inline constexpr int kTokenKindCount = static_cast<int>(TokenKind::Return) + 1;  // 64

// Name quoted by error reports ("Error on line 3 when processing 'IF'"); empty
// for kinds without one.
std::string_view tokenKindName(TokenKind kind);

struct Keyword {
    std::string_view text;
    TokenKind kind;
};

// Searched front to back; order matters (RANDOM before RANDOMIZE is resolved by
// the letter-after-match rule, "==" before "=" by being in this table at all).
inline constexpr std::array<Keyword, 49> kKeywordTable{{
    {"IF", TokenKind::If},
    {"THEN", TokenKind::Then},
    {"ELSE", TokenKind::Else},
    {"BEGIN", TokenKind::Begin},
    {"{", TokenKind::Begin},
    {"END", TokenKind::End},
    {"}", TokenKind::End},
    {"//", TokenKind::Comment},
    {"AND", TokenKind::And},
    {"&&", TokenKind::And},
    {"OR", TokenKind::Or},
    {"||", TokenKind::Or},
    {"==", TokenKind::Equal},
    {"!=", TokenKind::NotEqual},
    {"<>", TokenKind::NotEqual},
    {"<=", TokenKind::LessEqual},
    {">=", TokenKind::GreaterEqual},
    {"++", TokenKind::PlusPlus},
    {"--", TokenKind::MinusMinus},
    {"SENDSMS", TokenKind::SendSms},
    {"MAKECALL", TokenKind::MakeCall},
    {"REPLYUSSD", TokenKind::ReplyUssd},
    {"CONNECTWEB", TokenKind::ConnectWeb},
    {"SENDDATA", TokenKind::SendData},
    {"ACCELCALIBRATE", TokenKind::AccelCalibrate},
    {"SUBSTRING", TokenKind::Substring},
    {"STRINGPOS", TokenKind::StringPos},
    {"STRINGLENGTH", TokenKind::StringLength},
    {"FLASHWRITEVALUE", TokenKind::FlashWriteValue},
    {"FLASHWRITESTRING", TokenKind::FlashWriteString},
    {"FLASHREADVALUE", TokenKind::FlashReadValue},
    {"FLASHREADSTRING", TokenKind::FlashReadString},
    {"DEVICEID", TokenKind::DeviceId},
    {"RANDOM", TokenKind::Random},
    {"RANDOMIZE", TokenKind::Randomize},
    {"DISTANCEFROM", TokenKind::DistanceFrom},
    {"CRCDOW", TokenKind::CrcDow},
    {"WAIT", TokenKind::Wait},
    {"I2C_START", TokenKind::I2cStart},
    {"I2C_STOP", TokenKind::I2cStop},
    {"I2C_WRITE", TokenKind::I2cWrite},
    {"I2C_READ", TokenKind::I2cRead},
    {"OW_RESET", TokenKind::OwReset},
    {"OW_SEARCH_ROM", TokenKind::OwSearchRom},
    {"OW_WRITE", TokenKind::OwWrite},
    {"OW_READ", TokenKind::OwRead},
    {"SB_READ", TokenKind::SbRead},
    {"SB_NEXT_VALUE", TokenKind::SbNextValue},
    {"RETURN", TokenKind::Return},
}};

// True for the word entries of the keyword table (the minimiser never turns
// these into variables); symbol entries never match a name.
bool isKeywordName(std::string_view upperCaseWord);

}  // namespace tarvolink::engine
