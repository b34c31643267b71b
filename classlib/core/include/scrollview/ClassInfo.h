// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <scrollview/Export.h>
#include <scrollview/NotifyEvent.h>

namespace scrollview {

class TComponent;

// What a published property holds, as the form description spells it:
// integers (optionally written as identifiers), True/False, 'strings',
// [sets] and event handlers named by the root's published methods.
enum class TPropKind { kInteger, kBoolean, kString, kSet, kEvent };
using TSetValue = std::vector<std::string>;
using TPropValue = std::variant<int64_t, bool, std::string, TSetValue, TNotifyEvent>;

struct TIdent {
    std::string Name;
    int64_t Value;
};

struct TPropOptions {
    std::vector<TIdent> Idents;         // names accepted for an integer
    std::vector<std::string> Elements;  // names a set may contain
    std::optional<TPropValue> Default;  // not written when the value equals it
};

struct TPropInfo {
    std::string Name;
    TPropKind Kind = TPropKind::kInteger;
    int64_t Min = 0, Max = 0;  // integer range
    TPropOptions Options;
    std::function<TPropValue(const TComponent&)> Get;
    std::function<void(TComponent&, const TPropValue&)> Set;
};

struct TMethodInfo {
    std::string Name;
    TNotifyEvent::TCode Code = nullptr;
};

// A published field of a root class: the reader stores the nested component of
// that name in it. Bind fails when the component is of the wrong class.
struct TFieldInfo {
    std::string Name;
    std::function<bool(TComponent& Root, TComponent* Value)> Bind;
};

struct SCROLLVIEW_API TClassInfo {
    std::string Name;
    const TClassInfo* Parent = nullptr;
    std::function<TComponent*(TComponent* Owner)> Create;  // empty: not creatable by name
    std::vector<TPropInfo> Props;
    std::vector<TMethodInfo> Methods;
    std::vector<TFieldInfo> Fields;

    const TPropInfo* FindProp(const std::string& AName) const;
    std::vector<const TPropInfo*> AllProps() const;  // ancestors' first, in declaration order
    const TMethodInfo* FindMethod(const std::string& AName) const;
    const TMethodInfo* FindMethod(TNotifyEvent::TCode Code) const;
    const TFieldInfo* FindField(const std::string& AName) const;
};

// Classes creatable by name from a form description.
SCROLLVIEW_API void RegisterClass(const TClassInfo& Info);
SCROLLVIEW_API const TClassInfo* FindClass(const std::string& Name);

// Describes class C once, in the function that returns its TClassInfo.
template <class C>
class TClassBuilder {
public:
    TClassBuilder(std::string Name, const TClassInfo* Parent) {
        FInfo.Name = std::move(Name);
        FInfo.Parent = Parent;
    }

    TClassBuilder& Creatable() {
        FInfo.Create = [](TComponent* Owner) -> TComponent* { return new C(Owner); };
        return *this;
    }

    template <class Getter, class Setter>
    TClassBuilder& Prop(std::string Name, Getter Get, Setter Set, TPropOptions Options = {}) {
        using V = std::decay_t<decltype((std::declval<const C&>().*Get)())>;
        TPropInfo p;
        p.Name = std::move(Name);
        p.Options = std::move(Options);
        if constexpr (std::is_same_v<V, bool>) {
            p.Kind = TPropKind::kBoolean;
        } else if constexpr (std::is_integral_v<V>) {
            p.Kind = TPropKind::kInteger;
            p.Min = static_cast<int64_t>(std::numeric_limits<V>::min());
            p.Max = static_cast<int64_t>(std::numeric_limits<V>::max());
        } else if constexpr (std::is_same_v<V, std::string>) {
            p.Kind = TPropKind::kString;
        } else if constexpr (std::is_same_v<V, TSetValue>) {
            p.Kind = TPropKind::kSet;
        } else {
            static_assert(std::is_same_v<V, TNotifyEvent>, "unsupported property type");
            p.Kind = TPropKind::kEvent;
        }
        p.Get = [Get](const TComponent& Component) -> TPropValue {
            V v = (static_cast<const C&>(Component).*Get)();
            if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>)
                return static_cast<int64_t>(v);
            else
                return v;
        };
        p.Set = [Set](TComponent& Component, const TPropValue& Value) {
            if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>)
                (static_cast<C&>(Component).*Set)(static_cast<V>(std::get<int64_t>(Value)));
            else
                (static_cast<C&>(Component).*Set)(std::get<V>(Value));
        };
        FInfo.Props.push_back(std::move(p));
        return *this;
    }

    template <class F>
    TClassBuilder& Field(std::string Name, F* C::*Member) {
        FInfo.Fields.push_back({std::move(Name), [Member](TComponent& Root, TComponent* Value) {
                                    auto* typed = dynamic_cast<F*>(Value);
                                    if (!typed) return false;
                                    static_cast<C&>(Root).*Member = typed;
                                    return true;
                                }});
        return *this;
    }

    template <void (C::*Handler)(TObject*)>
    TClassBuilder& Method(std::string Name) {
        FInfo.Methods.push_back({std::move(Name), &NotifyThunk<C, Handler>});
        return *this;
    }

    TClassInfo Build() { return std::move(FInfo); }

private:
    TClassInfo FInfo;
};

}  // namespace scrollview
