// SPDX-License-Identifier: MIT
#include <map>
#include <optional>
#include <vector>

#include <scrollview/ClassInfo.h>
#include <scrollview/Component.h>
#include <scrollview/FormWriter.h>

namespace scrollview {

namespace {
// Printable bytes go between quotes (a quote doubled); control bytes become
// #nnn codes, so the text stays one line per property. Bytes from 0x80 up are
// kept as they are, which leaves UTF-8 untouched.
std::string QuoteString(const std::string& Value) {
    std::string out;
    bool quoted = false;
    for (char c : Value) {
        auto byte = static_cast<unsigned char>(c);
        bool control = byte < 32 || byte == 127;
        if (control == quoted) {
            out += '\'';
            quoted = !quoted;
        }
        // Appended piece by piece: no temporaries, and g++ 12 at -O2 reports
        // a false -Wrestrict for a concatenated temporary here.
        if (control) {
            out += '#';
            out += std::to_string(byte);
        } else if (c == '\'') {
            out += "''";
        } else {
            out += c;
        }
    }
    if (quoted) out += '\'';
    return out.empty() ? "''" : out;
}

std::string FormatInteger(const TPropInfo& Prop, int64_t Value) {
    for (const TIdent& ident : Prop.Options.Idents)
        if (ident.Value == Value) return ident.Name;
    return std::to_string(Value);
}

std::string FormatSet(const TSetValue& Elements) {
    std::string out = "[";
    for (size_t i = 0; i < Elements.size(); ++i) out += (i ? ", " : "") + Elements[i];
    return out + "]";
}

// Writes the root and the components it owns. Components whose parent chain
// leads to the root nest in their parent's block; the others (non-visual
// components, or ones whose parent is not written) nest in the root's block.
class TFormWriter {
public:
    explicit TFormWriter(const TComponent& Root) : FRoot(Root) {
        for (int i = 0; i < Root.ComponentCount(); ++i) {
            const TComponent* child = Root.Components(i);
            if (!child->Name().empty()) FChildren[NestingParent(*child)].push_back(child);
        }
    }

    std::string Write() {
        WriteObject(FRoot, 0);
        return FOut;
    }

private:
    const TComponent* NestingParent(const TComponent& Component) const {
        const TComponent* parent = Component.GetParentComponent();
        if (!parent || parent == &FRoot) return &FRoot;
        if (parent->Owner() != &FRoot || parent->Name().empty()) return &FRoot;
        // A chain that cycles or leaves the root's tree never reaches the root.
        const TComponent* link = parent;
        for (int steps = 0; link && link != &FRoot && steps <= FRoot.ComponentCount(); ++steps)
            link = link->GetParentComponent();
        return link == &FRoot ? parent : &FRoot;
    }

    void WriteObject(const TComponent& Component, int Depth) {
        std::string indent(2 * Depth, ' ');
        FOut += indent + "object " + Component.Name() + ": " + Component.ClassName() + "\n";
        for (const TPropInfo* prop : Component.ClassType().AllProps()) {
            TPropValue value = prop->Get(Component);
            if (prop->Options.Default && *prop->Options.Default == value) continue;
            if (std::optional<std::string> text = FormatValue(*prop, value))
                FOut += indent + "  " + prop->Name + " = " + *text + "\n";
        }
        auto it = FChildren.find(&Component);
        if (it != FChildren.end())
            for (const TComponent* child : it->second) WriteObject(*child, Depth + 1);
        FOut += indent + "end\n";
    }

    // Nothing for events that are unbound or bound to something other than
    // one of the root's published methods: the text cannot name them.
    std::optional<std::string> FormatValue(const TPropInfo& Prop, const TPropValue& Value) const {
        switch (Prop.Kind) {
            case TPropKind::kInteger:
                return FormatInteger(Prop, std::get<int64_t>(Value));
            case TPropKind::kBoolean:
                return std::get<bool>(Value) ? "True" : "False";
            case TPropKind::kString:
                return QuoteString(std::get<std::string>(Value));
            case TPropKind::kSet:
                return FormatSet(std::get<TSetValue>(Value));
            case TPropKind::kEvent: {
                const auto& event = std::get<TNotifyEvent>(Value);
                if (!event.Code || event.Object != &FRoot) return std::nullopt;
                const TMethodInfo* method = FRoot.ClassType().FindMethod(event.Code);
                if (!method) return std::nullopt;
                return method->Name;
            }
        }
        return std::nullopt;
    }

    const TComponent& FRoot;
    std::map<const TComponent*, std::vector<const TComponent*>> FChildren;
    std::string FOut;
};
}  // namespace

std::string WriteComponent(const TComponent& Root) {
    return TFormWriter(Root).Write();
}

}  // namespace scrollview
