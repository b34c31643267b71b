// SPDX-License-Identifier: MIT
#include <map>
#include <optional>
#include <vector>

#include <scrollview/ClassInfo.h>
#include <scrollview/Component.h>
#include <scrollview/FormWriter.h>

namespace {
// Printable bytes go between quotes (a quote doubled); control bytes become
// #nnn codes, so the text stays one line per property. Bytes from 0x80 up are
// kept as they are, which leaves UTF-8 untouched.
std::string QuoteString(const std::string& value) {
    std::string out;
    bool quoted = false;
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        bool control = byte < 32 || byte == 127;
        if (control == quoted) {
            out += '\'';
            quoted = !quoted;
        }
        if (control)
            out += "#" + std::to_string(byte);
        else
            out += c == '\'' ? std::string("''") : std::string(1, c);
    }
    if (quoted) out += '\'';
    return out.empty() ? "''" : out;
}

std::string FormatInteger(const TPropInfo& prop, int64_t value) {
    for (const TIdent& ident : prop.Options.Idents)
        if (ident.Value == value) return ident.Name;
    return std::to_string(value);
}

std::string FormatSet(const TSetValue& elements) {
    std::string out = "[";
    for (size_t i = 0; i < elements.size(); ++i) out += (i ? ", " : "") + elements[i];
    return out + "]";
}

// Writes the root and the components it owns. Components whose parent chain
// leads to the root nest in their parent's block; the others (non-visual
// components, or ones whose parent is not written) nest in the root's block.
class TFormWriter {
public:
    explicit TFormWriter(const TComponent& root) : root_(root) {
        for (int i = 0; i < root.ComponentCount(); ++i) {
            const TComponent* child = root.Components(i);
            if (!child->Name().empty()) children_[NestingParent(*child)].push_back(child);
        }
    }

    std::string Write() {
        WriteObject(root_, 0);
        return out_;
    }

private:
    const TComponent* NestingParent(const TComponent& component) const {
        const TComponent* parent = component.GetParentComponent();
        if (!parent || parent == &root_) return &root_;
        if (parent->Owner() != &root_ || parent->Name().empty()) return &root_;
        // A chain that cycles or leaves the root's tree never reaches the root.
        const TComponent* link = parent;
        for (int steps = 0; link && link != &root_ && steps <= root_.ComponentCount(); ++steps)
            link = link->GetParentComponent();
        return link == &root_ ? parent : &root_;
    }

    void WriteObject(const TComponent& component, int depth) {
        std::string indent(2 * depth, ' ');
        out_ += indent + "object " + component.Name() + ": " + component.ClassName() + "\n";
        for (const TPropInfo* prop : component.ClassType().AllProps()) {
            TPropValue value = prop->Get(component);
            if (prop->Options.Default && *prop->Options.Default == value) continue;
            if (std::optional<std::string> text = FormatValue(*prop, value))
                out_ += indent + "  " + prop->Name + " = " + *text + "\n";
        }
        auto it = children_.find(&component);
        if (it != children_.end())
            for (const TComponent* child : it->second) WriteObject(*child, depth + 1);
        out_ += indent + "end\n";
    }

    // Nothing for events that are unbound or bound to something other than
    // one of the root's published methods: the text cannot name them.
    std::optional<std::string> FormatValue(const TPropInfo& prop, const TPropValue& value) const {
        switch (prop.Kind) {
            case TPropKind::Integer:
                return FormatInteger(prop, std::get<int64_t>(value));
            case TPropKind::Boolean:
                return std::get<bool>(value) ? "True" : "False";
            case TPropKind::String:
                return QuoteString(std::get<std::string>(value));
            case TPropKind::Set:
                return FormatSet(std::get<TSetValue>(value));
            case TPropKind::Event: {
                const auto& event = std::get<TNotifyEvent>(value);
                if (!event.Code || event.Object != &root_) return std::nullopt;
                const TMethodInfo* method = root_.ClassType().FindMethod(event.Code);
                if (!method) return std::nullopt;
                return method->Name;
            }
        }
        return std::nullopt;
    }

    const TComponent& root_;
    std::map<const TComponent*, std::vector<const TComponent*>> children_;
    std::string out_;
};
}  // namespace

std::string WriteComponent(const TComponent& root) {
    return TFormWriter(root).Write();
}
