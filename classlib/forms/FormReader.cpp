// SPDX-License-Identifier: MIT
#include <scrollview/FormReader.h>

#include <charconv>
#include <cstdint>

#include <scrollview/ClassInfo.h>
#include <scrollview/Component.h>
#include <scrollview/FormLexer.h>

namespace scrollview {

namespace {
using TKind = TFormToken::TKind;

// Deep enough for any real window, shallow enough that hostile input cannot
// exhaust the stack: each level is one frame of ReadChild/ReadBody.
constexpr int kMaxDepth = 64;

struct THeader {
    std::string Name;
    std::string ClassName;
    // Line of the word 'object', kept because faults in the header, such as an unknown class, are
    // found only after the tokens that follow it have been consumed.
    int Line = 0;
};

// Reads one description into a root: the outer block sets the root itself,
// nested blocks create components that the root owns, so whatever was created
// before an error is released with the root.
class TFormReader {
public:
    // The lexer keeps its text as a string_view, so Text has to outlive the reader.
    TFormReader(TComponent& Root, const std::string& Text, const std::string& Source)
        : FRoot(Root), FLexer(Text, Source) {}

    // Checks the class before touching the root, so a description for another class leaves the
    // root unchanged. The root's own block counts as level 1.
    void Read() {
        THeader header = ReadHeader();
        const std::string& rootClass = FRoot.ClassType().Name;
        if (header.ClassName != rootClass)
            FLexer.Fail(header.Line, "root class " + header.ClassName + " does not match " + rootClass);
        FRoot.SetName(header.Name);
        ReadBody(FRoot, 1);
        // ReadBody stops right after the root's 'end', so only the end of the text may follow, and
        // a second top-level object is refused here.
        const TFormToken& rest = FLexer.Peek();
        if (rest.Kind != TKind::kEnd) FLexer.Fail(rest.Line, "text after the final 'end'");
    }

private:
    // At the end of the text there is no token to quote, so the message names only what was
    // expected, for example "':' expected".
    [[noreturn]] void Unexpected(const TFormToken& Token, const std::string& Expected) {
        if (Token.Kind == TKind::kEnd) FLexer.Fail(Token.Line, Expected + " expected");
        FLexer.Fail(Token.Line, "unexpected " + Token.Shown() + " (" + Expected + " expected)");
    }

    // Peeks before taking, so a wrong token is reported with its own text and line. Keywords are
    // not reserved here: 'end' would pass as a name.
    TFormToken ExpectIdent(const std::string& Expected) {
        if (FLexer.Peek().Kind != TKind::kIdent) Unexpected(FLexer.Peek(), Expected);
        return FLexer.Next();
    }

    void ExpectSymbol(char Symbol) {
        if (!FLexer.Peek().IsSymbol(Symbol)) Unexpected(FLexer.Peek(), std::string("'") + Symbol + "'");
        FLexer.Next();
    }

    // object <Name>: <ClassName>
    THeader ReadHeader() {
        if (!FLexer.Peek().Is(TKind::kIdent, "object")) Unexpected(FLexer.Peek(), "'object'");
        THeader header;
        header.Line = FLexer.Next().Line;
        TFormToken name = ExpectIdent("a component name");
        // The lexer delivers a dotted name as a single identifier, so a dot in a component name
        // has to be refused here.
        if (name.Text.find('.') != std::string::npos) FLexer.Fail(name.Line, "bad component name " + name.Shown());
        header.Name = name.Text;
        ExpectSymbol(':');
        header.ClassName = ExpectIdent("a class name").Text;
        return header;
    }

    // Properties and nested objects up to and including the block's 'end'.
    void ReadBody(TComponent& Component, int Depth) {
        for (;;) {
            // This refers to the lexer's current token, which changes with the next call to
            // Next(). Each branch must finish with it before consuming input.
            const TFormToken& token = FLexer.Peek();
            if (token.Is(TKind::kIdent, "end")) {
                FLexer.Next();
                return;
            }
            // The comparison is exact, including case: 'Object' would be taken for a property
            // name.
            if (token.Is(TKind::kIdent, "object"))
                ReadChild(Component, Depth + 1);
            else if (token.Kind == TKind::kIdent)
                ReadProperty(Component);
            else if (token.Kind == TKind::kEnd)
                FLexer.Fail(token.Line, "'end' expected");
            else
                Unexpected(token, "a property, 'object' or 'end'");
        }
    }

    // Runs every check that needs no component first, then creates, names, parents and binds the
    // child before reading its body. The child is owned by the root, while the enclosing component
    // becomes only its parent.
    void ReadChild(TComponent& Parent, int Depth) {
        THeader header = ReadHeader();
        // The root is level 1 and its children level 2, so a block at level 64 is still read and
        // one at level 65 fails before anything is created or ReadBody recurses again.
        if (Depth > kMaxDepth)
            FLexer.Fail(header.Line, "objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
        const TClassInfo* info = FindClass(header.ClassName);
        if (!info) FLexer.Fail(header.Line, "unknown class '" + header.ClassName + "'");
        // A class can be registered by name and still have no Create function, as TTestAbstract
        // shows.
        if (!info->Create) FLexer.Fail(header.Line, "class " + header.ClassName + " cannot be created by name");
        // The root owns the children of every block, so a name must be unique in the whole
        // description, not just among siblings.
        if (FRoot.FindComponent(header.Name))
            FLexer.Fail(header.Line, "duplicate component name '" + header.Name + "'");

        TComponent* child = info->Create(&FRoot);
        // A child that the root does not own would not be released with it, so it is freed here.
        // This must come before Fail, which does not return.
        if (!child || child->Owner() != &FRoot) {
            if (child) child->Free();
            FLexer.Fail(header.Line, "class " + header.ClassName + " did not join the root as owner");
        }
        child->SetName(header.Name);
        child->SetParentComponent(&Parent);
        // A name without a published field is accepted and simply binds nothing. If binding fails,
        // the child already belongs to the root and needs no cleanup here.
        if (const TFieldInfo* field = FRoot.ClassType().FindField(header.Name))
            if (!field->Bind(FRoot, child))
                FLexer.Fail(header.Line, "field '" + header.Name + "' of " + FRoot.ClassType().Name +
                                             " cannot hold a " + header.ClassName);
        // Depth is passed on unchanged, since ReadBody adds one for each nested object.
        ReadBody(*child, Depth);
    }

    // <Name> = <value>
    void ReadProperty(TComponent& Component) {
        // Copied out of the lexer because the name is needed after later tokens are read. A dotted
        // name such as Font.Style is looked up whole, as one property.
        TFormToken name = FLexer.Next();
        const TPropInfo* prop = Component.ClassType().FindProp(name.Text);
        if (!prop) FLexer.Fail(name.Line, "unknown property '" + name.Text + "' of " + Component.ClassType().Name);
        ExpectSymbol('=');
        // The value is read and checked in full before Set runs, so a bad value leaves this
        // property as it was. Properties set earlier keep their new values.
        prop->Set(Component, ReadValue(*prop));
    }

    // The property's kind, not the token's, decides what is accepted. Cases without a break do not
    // fall through, because BadValue and Fail never return.
    TPropValue ReadValue(const TPropInfo& Prop) {
        TFormToken token = FLexer.Next();
        switch (Prop.Kind) {
            case TPropKind::kInteger:
                return ReadInteger(Prop, token);
            case TPropKind::kBoolean:
                if (token.Is(TKind::kIdent, "True")) return true;
                if (token.Is(TKind::kIdent, "False")) return false;
                BadValue(Prop, token, "True or False");
            case TPropKind::kString:
                if (token.Kind != TKind::kString) BadValue(Prop, token, "a string");
                // Value holds the decoded bytes, whereas Text still has the quotes: 'it''s' is
                // stored as it's.
                return token.Value;
            case TPropKind::kSet:
                if (!token.IsSymbol('[')) BadValue(Prop, token, "a set");
                return ReadSetElements(Prop);
            case TPropKind::kEvent:
                if (token.Kind != TKind::kIdent) BadValue(Prop, token, "a handler name");
                // Handlers are looked up on the root's class and bound to the root, even when the
                // event belongs to a nested component.
                if (const TMethodInfo* method = FRoot.ClassType().FindMethod(token.Text))
                    return TNotifyEvent{&FRoot, method->Code};
                FLexer.Fail(token.Line, "unknown handler '" + token.Text + "'");
        }
        FLexer.Fail(token.Line, "property " + Prop.Name + " has an unknown kind");
    }

    [[noreturn]] void BadValue(const TPropInfo& Prop, const TFormToken& Token, const std::string& Expected) {
        if (Token.Kind == TKind::kEnd) FLexer.Fail(Token.Line, "value for " + Prop.Name + " expected");
        FLexer.Fail(Token.Line, "bad value " + Token.Shown() + " for " + Prop.Name + " (expected " + Expected + ")");
    }

    // Accepts a number or one of the property's named values: for TTestRoot's Color, both 255 and
    // clRed give 255.
    int64_t ReadInteger(const TPropInfo& Prop, const TFormToken& Token) {
        int64_t value = 0;
        if (Token.Kind == TKind::kInteger) {
            std::string_view digits = Token.Text;
            // from_chars takes a leading minus but not a plus, so +5 is parsed as 5.
            if (digits.front() == '+') digits.remove_prefix(1);
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // A literal too large for int64_t is reported as out of range, not as a malformed
            // value.
            if (error != std::errc() || end != digits.data() + digits.size()) OutOfRange(Prop, Token);
        } else if (Token.Kind != TKind::kIdent || !FindIdent(Prop, Token.Text, value)) {
            BadValue(Prop, Token, "an integer");
        }
        // Named values pass through this check too, so nothing outside Min to Max, both inclusive,
        // is returned.
        if (value < Prop.Min || value > Prop.Max) OutOfRange(Prop, Token);
        return value;
    }

    [[noreturn]] void OutOfRange(const TPropInfo& Prop, const TFormToken& Token) {
        FLexer.Fail(Token.Line, "integer " + Token.Text + " out of range for " + Prop.Name);
    }

    // Leaves Value untouched when no name matches. A property without named values therefore
    // accepts only numbers.
    static bool FindIdent(const TPropInfo& Prop, const std::string& Name, int64_t& Value) {
        for (const TIdent& ident : Prop.Options.Idents)
            if (ident.Name == Name) {
                Value = ident.Value;
                return true;
            }
        return false;
    }

    // After '[': element {, element} ]  or just ].
    TSetValue ReadSetElements(const TPropInfo& Prop) {
        TSetValue elements;
        // The empty set is handled apart because the loop below demands an identifier after '['
        // and after each comma, so [fsBold, ] is an error.
        if (FLexer.Peek().IsSymbol(']')) {
            FLexer.Next();
            return elements;
        }
        for (;;) {
            TFormToken element = ExpectIdent("a set element");
            bool known = false;
            for (const std::string& e : Prop.Options.Elements) known = known || e == element.Text;
            if (!known) FLexer.Fail(element.Line, "unknown element '" + element.Text + "' of " + Prop.Name);
            // Elements keep the order of the text: [fsItalic, fsBold] yields fsItalic first.
            elements.push_back(element.Text);
            TFormToken separator = FLexer.Next();
            if (separator.IsSymbol(']')) return elements;
            if (!separator.IsSymbol(',')) Unexpected(separator, "',' or ']'");
        }
    }

    // Borrowed, not owned: the caller keeps the root, including when reading fails.
    TComponent& FRoot;
    TFormLexer FLexer;
};
}  // namespace

// Works on Root in place, so after an exception it keeps the name, properties and children set up
// to that point.
void ReadComponent(TComponent& Root, const std::string& Text, const std::string& Source) {
    TFormReader(Root, Text, Source).Read();
}

}  // namespace scrollview
