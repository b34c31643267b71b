// SPDX-License-Identifier: MIT
#include <scrollview/FormLexer.h>

#include <cstdint>

#include <scrollview/Exception.h>

namespace {
// Splits form text into identifiers, integers, strings and one-character symbols, always holding
// one token of lookahead. The constructor scans the first token; each Next hands out the held one
// and scans its successor, so a scanning error surfaces one token early. A token carries its
// spelling in Text, its decoded content in Value and its line. Errors leave through Fail as
// EReadError with source name and line.
constexpr size_t kShownLimit = 40;  // keeps messages short for huge tokens
constexpr uint32_t kMaxCodePoint = 0x10FFFF;

bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || IsDigit(c);
}
bool IsLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// The range of the code decides between one and four bytes. Code 8364 (0x20AC) takes the
// three-byte branch and gives E2 82 AC. ScanCharCode rules out surrogates and codes above the
// limit before calling.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}
}  // namespace

std::string TFormToken::Shown() const {
    if (Kind == TKind::End) return "end of text";
    std::string text = Text.size() > kShownLimit ? Text.substr(0, kShownLimit) + "..." : Text;
    // The spelling of a string already includes its quotes, so only the other kinds get them here.
    return Kind == TKind::String ? text : "'" + text + "'";
}

TFormLexer::TFormLexer(std::string_view text, std::string source) : text_(text), source_(std::move(source)) {
    current_ = Scan();
}

TFormToken TFormLexer::Next() {
    TFormToken token = std::move(current_);
    current_ = Scan();
    return token;
}

void TFormLexer::Fail(int line, const std::string& what) const {
    throw EReadError(source_ + ":" + std::to_string(line) + ": " + what);
}

void TFormLexer::SkipBlanks() {
    while (!AtEnd()) {
        char c = text_[pos_];
        // Only the line feed counts, so a CR LF pair advances the line by one.
        if (c == '\n') {
            ++line_;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            return;
        }
        ++pos_;
    }
}

TFormToken TFormLexer::Scan() {
    SkipBlanks();
    if (AtEnd()) return TFormToken{TFormToken::TKind::End, "", "", line_};
    char c = text_[pos_];
    if (IsIdentStart(c)) return ScanIdent();
    // A sign belongs to a number only when a digit follows directly; in "- 5" the minus is a bad
    // character.
    if (IsDigit(c) || ((c == '-' || c == '+') && IsDigit(At(1)))) return ScanInteger();
    if (c == '\'' || c == '#') return ScanString();
    if (c == ':' || c == '=' || c == '[' || c == ']' || c == ',') {
        ++pos_;
        std::string text(1, c);
        return TFormToken{TFormToken::TKind::Symbol, text, text, line_};
    }
    // Without this conversion, bytes from 0x80 up could print as negative numbers; 0xC3 is
    // reported as #195.
    auto byte = static_cast<unsigned char>(c);
    if (byte > 32 && byte < 127) Fail(line_, std::string("bad character '") + c + "'");
    Fail(line_, "bad character #" + std::to_string(byte));
}

TFormToken TFormLexer::ScanIdent() {
    // A dot is taken in only when a letter or underscore follows: "A.B" is one token, "A." stops
    // before the dot.
    size_t start = pos_;
    while (IsIdentChar(At()) || (At() == '.' && IsIdentStart(At(1)))) ++pos_;
    std::string text(text_.substr(start, pos_ - start));
    return TFormToken{TFormToken::TKind::Ident, text, text, line_};
}

TFormToken TFormLexer::ScanInteger() {
    size_t start = pos_++;
    while (IsDigit(At())) ++pos_;
    // Letters may not touch a number; "12ab" fails as bad number '12a'.
    if (IsIdentStart(At())) Fail(line_, "bad number '" + std::string(text_.substr(start, pos_ + 1 - start)) + "'");
    std::string text(text_.substr(start, pos_ - start));
    return TFormToken{TFormToken::TKind::Integer, text, text, line_};
}

// A string is a run of quoted pieces and #nnn character codes with nothing
// between them: 'a'#13'b'.
TFormToken TFormLexer::ScanString() {
    TFormToken token{TFormToken::TKind::String, "", "", line_};
    size_t start = pos_;
    while (At() == '\'' || At() == '#') {
        if (At() == '\'')
            ScanQuoted(token);
        else
            ScanCharCode(token);
    }
    // For 'a'#13'b' Text keeps all nine characters as written, while Value holds three bytes.
    token.Text = std::string(text_.substr(start, pos_ - start));
    return token;
}

void TFormLexer::ScanQuoted(TFormToken& token) {
    ++pos_;  // opening quote
    for (;;) {
        if (AtEnd() || IsLineBreak(text_[pos_])) Fail(line_, "unterminated string");
        char c = text_[pos_++];
        if (c == '\'') {
            // A quote closes the piece unless another follows at once, so 'it''s' yields it's.
            if (At() != '\'') return;
            ++pos_;  // '' stands for one quote
        }
        token.Value += c;
    }
}

void TFormLexer::ScanCharCode(TFormToken& token) {
    size_t start = pos_++;  // '#'
    uint32_t code = 0;
    bool tooBig = false;
    while (IsDigit(At())) {
        // Cannot wrap: code is at most 0x110000 here, and ten times that plus nine is 11141129.
        code = code * 10 + static_cast<uint32_t>(At() - '0');
        if (code > kMaxCodePoint) {
            tooBig = true;
            code = kMaxCodePoint + 1;  // stays above the limit without overflowing
        }
        ++pos_;
    }
    std::string spelling(text_.substr(start, pos_ - start));
    if (pos_ == start + 1) Fail(line_, "bad character code '#'");
    // Surrogates are not characters in UTF-8; one above 0xFFFF is written as a single code, such
    // as #128512.
    if (tooBig || (code >= 0xD800 && code <= 0xDFFF)) Fail(line_, "bad character code '" + spelling + "'");
    AppendUtf8(token.Value, code);
}
