// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <string_view>

namespace scrollview {

// One token of a form description.
struct TFormToken {
    enum class TKind { kIdent, kInteger, kString, kSymbol, kEnd };
    TKind Kind = TKind::kEnd;
    std::string Text;   // as spelt in the text (quotes included for strings)
    std::string Value;  // strings: the decoded bytes; otherwise equal to Text
    int Line = 1;

    bool Is(TKind AKind, std::string_view AText) const { return Kind == AKind && Text == AText; }
    bool IsSymbol(char C) const { return Kind == TKind::kSymbol && Text.size() == 1 && Text[0] == C; }
    // The token as a message quotes it: strings keep their own quotes.
    std::string Shown() const;
};

// Splits a form description into tokens: identifiers (dotted names such as
// Font.Height are one token), signed decimal integers, strings ('it''s',
// 'a'#13'b') and the symbols : = [ ] ,. Every call consumes input, so reading
// always ends; malformed text raises EReadError naming the source and line.
class TFormLexer {
public:
    TFormLexer(std::string_view Text, std::string Source);

    const TFormToken& Peek() const { return FCurrent; }
    TFormToken Next();

    [[noreturn]] void Fail(int Line, const std::string& What) const;

private:
    TFormToken Scan();
    void SkipBlanks();
    TFormToken ScanIdent();
    TFormToken ScanInteger();
    TFormToken ScanString();
    void ScanQuoted(TFormToken& Token);
    void ScanCharCode(TFormToken& Token);

    bool AtEnd() const { return FPos >= FText.size(); }
    char At(size_t Offset = 0) const { return FPos + Offset < FText.size() ? FText[FPos + Offset] : '\0'; }

    std::string_view FText;
    std::string FSource;
    size_t FPos = 0;
    int FLine = 1;
    TFormToken FCurrent;
};

}  // namespace scrollview
