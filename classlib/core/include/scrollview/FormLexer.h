// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <string_view>

// One token of a form description.
struct TFormToken {
    enum class TKind { Ident, Integer, String, Symbol, End };
    TKind Kind = TKind::End;
    std::string Text;   // as spelt in the text (quotes included for strings)
    std::string Value;  // strings: the decoded bytes; otherwise equal to Text
    int Line = 1;

    bool Is(TKind kind, std::string_view text) const { return Kind == kind && Text == text; }
    bool IsSymbol(char c) const { return Kind == TKind::Symbol && Text.size() == 1 && Text[0] == c; }
    // The token as a message quotes it: strings keep their own quotes.
    std::string Shown() const;
};

// Splits a form description into tokens: identifiers (dotted names such as
// Font.Height are one token), signed decimal integers, strings ('it''s',
// 'a'#13'b') and the symbols : = [ ] ,. Every call consumes input, so reading
// always ends; malformed text raises EReadError naming the source and line.
class TFormLexer {
public:
    TFormLexer(std::string_view text, std::string source);

    const TFormToken& Peek() const { return current_; }
    TFormToken Next();

    [[noreturn]] void Fail(int line, const std::string& what) const;

private:
    TFormToken Scan();
    void SkipBlanks();
    TFormToken ScanIdent();
    TFormToken ScanInteger();
    TFormToken ScanString();
    void ScanQuoted(TFormToken& token);
    void ScanCharCode(TFormToken& token);

    bool AtEnd() const { return pos_ >= text_.size(); }
    char At(size_t offset = 0) const { return pos_ + offset < text_.size() ? text_[pos_ + offset] : '\0'; }

    std::string_view text_;
    std::string source_;
    size_t pos_ = 0;
    int line_ = 1;
    TFormToken current_;
};
