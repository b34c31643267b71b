// SPDX-License-Identifier: MIT
#include <scrollview/FormLexer.h>

#include <cstdint>

#include <scrollview/Exception.h>

namespace scrollview {

namespace {
constexpr size_t kShownLimit = 40;  // keeps messages short for huge tokens
constexpr uint32_t kMaxCodePoint = 0x10FFFF;

bool IsIdentStart(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}
bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}
bool IsIdentChar(char C) {
    return IsIdentStart(C) || IsDigit(C);
}
bool IsLineBreak(char C) {
    return C == '\n' || C == '\r';
}

// Appends one to four bytes: 233 (0xE9) becomes C3 A9. The caller must already have rejected
// surrogates and codes above kMaxCodePoint.
void AppendUtf8(std::string& Out, uint32_t Code) {
    if (Code < 0x80) {
        Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
        Out += static_cast<char>(0xC0 | (Code >> 6));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Out += static_cast<char>(0xE0 | (Code >> 12));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (Code >> 18));
        Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}
}  // namespace

// The limit counts bytes of the spelling: a 50-byte token shows its first 40 and "...", so a
// shortened string loses its closing quote.
std::string TFormToken::Shown() const {
    if (Kind == TKind::kEnd) return "end of text";
    std::string text = Text.size() > kShownLimit ? Text.substr(0, kShownLimit) + "..." : Text;
    return Kind == TKind::kString ? text : "'" + text + "'";
}

// The text is viewed, not copied, so it must outlive the lexer. Scanning the first token here
// means that construction itself can raise EReadError.
TFormLexer::TFormLexer(std::string_view Text, std::string Source) : FText(Text), FSource(std::move(Source)) {
    FCurrent = Scan();
}

// Scans one token ahead, so malformed text raises when the token before it is taken. At the end,
// each further call returns kEnd again.
TFormToken TFormLexer::Next() {
    TFormToken token = std::move(FCurrent);
    FCurrent = Scan();
    return token;
}

void TFormLexer::Fail(int Line, const std::string& What) const {
    throw EReadError(FSource + ":" + std::to_string(Line) + ": " + What);
}

void TFormLexer::SkipBlanks() {
    while (!AtEnd()) {
        char c = FText[FPos];
        // Only '\n' counts a line, so "\r\n" advances the number by one.
        if (c == '\n') {
            ++FLine;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            return;
        }
        ++FPos;
    }
}

TFormToken TFormLexer::Scan() {
    SkipBlanks();
    if (AtEnd()) return TFormToken{TFormToken::TKind::kEnd, "", "", FLine};
    char c = FText[FPos];
    if (IsIdentStart(c)) return ScanIdent();
    // A sign needs a digit right after it; a lone '-' falls through to the bad character error.
    if (IsDigit(c) || ((c == '-' || c == '+') && IsDigit(At(1)))) return ScanInteger();
    if (c == '\'' || c == '#') return ScanString();
    if (c == ':' || c == '=' || c == '[' || c == ']' || c == ',') {
        ++FPos;
        std::string text(1, c);
        return TFormToken{TFormToken::TKind::kSymbol, text, text, FLine};
    }
    // Unsigned, so that bytes from 128 up do not turn negative where char is signed: 0xE9 is
    // reported as #233.
    auto byte = static_cast<unsigned char>(c);
    if (byte > 32 && byte < 127) Fail(FLine, std::string("bad character '") + c + "'");
    Fail(FLine, "bad character #" + std::to_string(byte));
}

// A dot joins only when a name follows: Font.Height is one token, while "Font." ends before the
// dot, which the next Scan rejects.
TFormToken TFormLexer::ScanIdent() {
    size_t start = FPos;
    while (IsIdentChar(At()) || (At() == '.' && IsIdentStart(At(1)))) ++FPos;
    std::string text(FText.substr(start, FPos - start));
    return TFormToken{TFormToken::TKind::kIdent, text, text, FLine};
}

TFormToken TFormLexer::ScanInteger() {
    // Scan has checked that this is a sign or a digit. The value's range is not checked here; the
    // token carries the number as text.
    size_t start = FPos++;
    while (IsDigit(At())) ++FPos;
    // The message includes the first offending letter: 12ab is reported as '12a'.
    if (IsIdentStart(At())) Fail(FLine, "bad number '" + std::string(FText.substr(start, FPos + 1 - start)) + "'");
    std::string text(FText.substr(start, FPos - start));
    return TFormToken{TFormToken::TKind::kInteger, text, text, FLine};
}

// A string is a run of quoted pieces and #nnn character codes with nothing
// between them: 'a'#13'b'.
TFormToken TFormLexer::ScanString() {
    TFormToken token{TFormToken::TKind::kString, "", "", FLine};
    size_t start = FPos;
    // At() gives '\0' past the end, which stops the loop. For 'a'#13'b' Value gets three bytes,
    // while Text keeps all nine characters.
    while (At() == '\'' || At() == '#') {
        if (At() == '\'')
            ScanQuoted(token);
        else
            ScanCharCode(token);
    }
    token.Text = std::string(FText.substr(start, FPos - start));
    return token;
}

void TFormLexer::ScanQuoted(TFormToken& Token) {
    ++FPos;  // opening quote
    for (;;) {
        // Tested before each read. As a string cannot cross a line, FLine needs no update here.
        if (AtEnd() || IsLineBreak(FText[FPos])) Fail(FLine, "unterminated string");
        char c = FText[FPos++];
        if (c == '\'') {
            // The quote just read closes the piece unless another follows: 'it''s' yields it's.
            if (At() != '\'') return;
            ++FPos;  // '' stands for one quote
        }
        Token.Value += c;
    }
}

void TFormLexer::ScanCharCode(TFormToken& Token) {
    size_t start = FPos++;  // '#'
    uint32_t code = 0;
    bool tooBig = false;
    while (IsDigit(At())) {
        code = code * 10 + static_cast<uint32_t>(At() - '0');
        if (code > kMaxCodePoint) {
            tooBig = true;
            // Resetting at each further digit bounds the next step to 1114112 * 10 + 9, well
            // within 32 bits, while the whole number is still consumed for the message.
            code = kMaxCodePoint + 1;  // stays above the limit without overflowing
        }
        ++FPos;
    }
    std::string spelling(FText.substr(start, FPos - start));
    // Only the '#' was consumed, so no digit followed it.
    if (FPos == start + 1) Fail(FLine, "bad character code '#'");
    // 0xD800 to 0xDFFF are surrogates, which have no valid UTF-8 form: #55296 is rejected.
    if (tooBig || (code >= 0xD800 && code <= 0xDFFF)) Fail(FLine, "bad character code '" + spelling + "'");
    AppendUtf8(Token.Value, code);
}

}  // namespace scrollview
