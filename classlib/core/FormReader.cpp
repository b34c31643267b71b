// SPDX-License-Identifier: MIT
#include <scrollview/FormReader.h>

#include <charconv>
#include <cstdint>

#include <scrollview/ClassInfo.h>
#include <scrollview/Component.h>
#include <scrollview/FormLexer.h>

namespace {
using TKind = TFormToken::TKind;

// Deep enough for any real window, shallow enough that hostile input cannot
// exhaust the stack: each level is one frame of ReadChild/ReadBody.
constexpr int kMaxDepth = 64;

// Line is that of the 'object' keyword, so errors found after the header has been consumed still
// point at the block's start.
struct THeader {
    std::string Name;
    std::string ClassName;
    int Line = 0;
};

// Reads one description into a root: the outer block sets the root itself,
// nested blocks create components that the root owns, so whatever was created
// before an error is released with the root.
class TFormReader {
public:
    // Building the lexer scans the first token, so a bad first character throws here, before the
    // root is touched.
    TFormReader(TComponent& root, const std::string& text, const std::string& source)
        : root_(root), lexer_(text, source) {}

    void Read() {
        THeader header = ReadHeader();
        const std::string& rootClass = root_.ClassType().Name;
        // The root already exists and is not created from the text, so its class must match
        // exactly; this is checked before its name or properties change.
        if (header.ClassName != rootClass)
            lexer_.Fail(header.Line, "root class " + header.ClassName + " does not match " + rootClass);
        root_.SetName(header.Name);
        ReadBody(root_, 1);
        const TFormToken& rest = lexer_.Peek();
        if (rest.Kind != TKind::End) lexer_.Fail(rest.Line, "text after the final 'end'");
    }

private:
    [[noreturn]] void Unexpected(const TFormToken& token, const std::string& expected) {
        // At the end of the text there is no token to quote, so the message names only what was
        // expected.
        if (token.Kind == TKind::End) lexer_.Fail(token.Line, expected + " expected");
        lexer_.Fail(token.Line, "unexpected " + token.Shown() + " (" + expected + " expected)");
    }

    TFormToken ExpectIdent(const std::string& expected) {
        if (lexer_.Peek().Kind != TKind::Ident) Unexpected(lexer_.Peek(), expected);
        return lexer_.Next();
    }

    void ExpectSymbol(char symbol) {
        if (!lexer_.Peek().IsSymbol(symbol)) Unexpected(lexer_.Peek(), std::string("'") + symbol + "'");
        lexer_.Next();
    }

    // object <Name>: <ClassName>
    THeader ReadHeader() {
        if (!lexer_.Peek().Is(TKind::Ident, "object")) Unexpected(lexer_.Peek(), "'object'");
        THeader header;
        header.Line = lexer_.Next().Line;
        TFormToken name = ExpectIdent("a component name");
        // The lexer joins dotted words into one identifier, which a property name may use, so
        // component names must reject the dot here.
        if (name.Text.find('.') != std::string::npos) lexer_.Fail(name.Line, "bad component name " + name.Shown());
        header.Name = name.Text;
        ExpectSymbol(':');
        header.ClassName = ExpectIdent("a class name").Text;
        return header;
    }

    // Properties and nested objects up to and including the block's 'end'.
    void ReadBody(TComponent& component, int depth) {
        for (;;) {
            // This only peeks: ReadChild and ReadProperty consume the token themselves. Each pass
            // therefore moves forward or throws, and the loop ends at 'end' or with an error.
            const TFormToken& token = lexer_.Peek();
            // The words 'end' and 'object' are tested before the general identifier case, so they
            // cannot start a property line.
            if (token.Is(TKind::Ident, "end")) {
                lexer_.Next();
                return;
            }
            if (token.Is(TKind::Ident, "object"))
                ReadChild(component, depth + 1);
            else if (token.Kind == TKind::Ident)
                ReadProperty(component);
            else if (token.Kind == TKind::End)
                lexer_.Fail(token.Line, "'end' expected");
            else
                Unexpected(token, "a property, 'object' or 'end'");
        }
    }

    void ReadChild(TComponent& parent, int depth) {
        THeader header = ReadHeader();
        // The root's body has depth 1, so a chain of 64 objects counting the root passes, and the
        // 65th fails before it is created.
        if (depth > kMaxDepth)
            lexer_.Fail(header.Line, "objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
        const TClassInfo* info = FindClass(header.ClassName);
        if (!info) lexer_.Fail(header.Line, "unknown class '" + header.ClassName + "'");
        if (!info->Create) lexer_.Fail(header.Line, "class " + header.ClassName + " cannot be created by name");
        // The root owns the components at each level, so a name must be unique across the whole
        // description, not just within its parent block.
        if (root_.FindComponent(header.Name))
            lexer_.Fail(header.Line, "duplicate component name '" + header.Name + "'");

        // The owner is the root at any depth; nesting is expressed by SetParentComponent below.
        TComponent* child = info->Create(&root_);
        // Later errors rely on the root to release the child, which works only if the child joined
        // it. One that did not is freed here before failing.
        if (!child || child->Owner() != &root_) {
            if (child) child->Free();
            lexer_.Fail(header.Line, "class " + header.ClassName + " did not join the root as owner");
        }
        child->SetName(header.Name);
        child->SetParentComponent(&parent);
        // A matching field in the root's class is optional, but if there is one, it must accept
        // the child.
        if (const TFieldInfo* field = root_.ClassType().FindField(header.Name))
            if (!field->Bind(root_, child))
                lexer_.Fail(header.Line, "field '" + header.Name + "' of " + root_.ClassType().Name +
                                             " cannot hold a " + header.ClassName);
        ReadBody(*child, depth);
    }

    // <Name> = <value>
    void ReadProperty(TComponent& component) {
        TFormToken name = lexer_.Next();
        const TPropInfo* prop = component.ClassType().FindProp(name.Text);
        if (!prop) lexer_.Fail(name.Line, "unknown property '" + name.Text + "' of " + component.ClassType().Name);
        ExpectSymbol('=');
        // The value is read and checked in full before Set runs, so a rejected value never reaches
        // the component.
        prop->Set(component, ReadValue(*prop));
    }

    TPropValue ReadValue(const TPropInfo& prop) {
        TFormToken token = lexer_.Next();
        // The declared kind of the property, not the look of the token, decides what is accepted.
        switch (prop.Kind) {
            case TPropKind::Integer:
                return ReadInteger(prop, token);
            case TPropKind::Boolean:
                if (token.Is(TKind::Ident, "True")) return true;
                if (token.Is(TKind::Ident, "False")) return false;
                // BadValue does not return, so control cannot run on into the String case.
                BadValue(prop, token, "True or False");
            case TPropKind::String:
                if (token.Kind != TKind::String) BadValue(prop, token, "a string");
                return token.Value;
            case TPropKind::Set:
                if (!token.IsSymbol('[')) BadValue(prop, token, "a set");
                return ReadSetElements(prop);
            case TPropKind::Event:
                // Handlers are looked up in the root's class, whichever component has the
                // property, and the event is bound to the root.
                if (token.Kind != TKind::Ident) BadValue(prop, token, "a handler name");
                if (const TMethodInfo* method = root_.ClassType().FindMethod(token.Text))
                    return TNotifyEvent{&root_, method->Code};
                lexer_.Fail(token.Line, "unknown handler '" + token.Text + "'");
        }
        lexer_.Fail(token.Line, "property " + prop.Name + " has an unknown kind");
    }

    [[noreturn]] void BadValue(const TPropInfo& prop, const TFormToken& token, const std::string& expected) {
        if (token.Kind == TKind::End) lexer_.Fail(token.Line, "value for " + prop.Name + " expected");
        lexer_.Fail(token.Line, "bad value " + token.Shown() + " for " + prop.Name + " (expected " + expected + ")");
    }

    int64_t ReadInteger(const TPropInfo& prop, const TFormToken& token) {
        int64_t value = 0;
        if (token.Kind == TKind::Integer) {
            std::string_view digits = token.Text;
            // std::from_chars accepts a leading minus but not a plus, so "+5" must lose its sign
            // first.
            if (digits.front() == '+') digits.remove_prefix(1);
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // A number too large for 64 bits fails here instead of wrapping.
            if (error != std::errc() || end != digits.data() + digits.size()) OutOfRange(prop, token);
        } else if (token.Kind != TKind::Ident || !FindIdent(prop, token.Text, value)) {
            BadValue(prop, token, "an integer");
        }
        // Named constants pass through the same range check as digits.
        if (value < prop.Min || value > prop.Max) OutOfRange(prop, token);
        return value;
    }

    [[noreturn]] void OutOfRange(const TPropInfo& prop, const TFormToken& token) {
        lexer_.Fail(token.Line, "integer " + token.Text + " out of range for " + prop.Name);
    }

    // Leaves value untouched when the name is not found.
    static bool FindIdent(const TPropInfo& prop, const std::string& name, int64_t& value) {
        for (const TIdent& ident : prop.Options.Idents)
            if (ident.Name == name) {
                value = ident.Value;
                return true;
            }
        return false;
    }

    // After '[': element {, element} ]  or just ].
    TSetValue ReadSetElements(const TPropInfo& prop) {
        TSetValue elements;
        // The empty set is handled before the loop, because inside it an element must follow each
        // comma: "[A, ]" fails.
        if (lexer_.Peek().IsSymbol(']')) {
            lexer_.Next();
            return elements;
        }
        for (;;) {
            TFormToken element = ExpectIdent("a set element");
            bool known = false;
            for (const std::string& e : prop.Options.Elements) known = known || e == element.Text;
            if (!known) lexer_.Fail(element.Line, "unknown element '" + element.Text + "' of " + prop.Name);
            // Elements keep their written order, and a repeated one is added again.
            elements.push_back(element.Text);
            TFormToken separator = lexer_.Next();
            if (separator.IsSymbol(']')) return elements;
            if (!separator.IsSymbol(',')) Unexpected(separator, "',' or ']'");
        }
    }

    TComponent& root_;
    TFormLexer lexer_;
};
}  // namespace

// Changes the root as it reads: after an error, properties already set stay set, and nothing is
// rolled back.
void ReadComponent(TComponent& root, const std::string& text, const std::string& source) {
    TFormReader(root, text, source).Read();
}
