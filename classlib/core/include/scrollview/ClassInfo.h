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

#include <scrollview/NotifyEvent.h>

class TComponent;

// What a published property holds, as the form description spells it:
// integers (optionally written as identifiers), True/False, 'strings',
// [sets] and event handlers named by the root's published methods.
enum class TPropKind { Integer, Boolean, String, Set, Event };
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
    TPropKind Kind = TPropKind::Integer;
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
    std::function<bool(TComponent& root, TComponent* value)> Bind;
};

struct TClassInfo {
    std::string Name;
    const TClassInfo* Parent = nullptr;
    std::function<TComponent*(TComponent* owner)> Create;  // empty: not creatable by name
    std::vector<TPropInfo> Props;
    std::vector<TMethodInfo> Methods;
    std::vector<TFieldInfo> Fields;

    const TPropInfo* FindProp(const std::string& name) const;
    std::vector<const TPropInfo*> AllProps() const;  // ancestors' first, in declaration order
    const TMethodInfo* FindMethod(const std::string& name) const;
    const TMethodInfo* FindMethod(TNotifyEvent::TCode code) const;
    const TFieldInfo* FindField(const std::string& name) const;
};

// Classes creatable by name from a form description.
void RegisterClass(const TClassInfo& info);
const TClassInfo* FindClass(const std::string& name);

// Describes class C once, in the function that returns its TClassInfo.
template <class C>
class TClassBuilder {
public:
    TClassBuilder(std::string name, const TClassInfo* parent) {
        info_.Name = std::move(name);
        info_.Parent = parent;
    }

    TClassBuilder& Creatable() {
        info_.Create = [](TComponent* owner) -> TComponent* { return new C(owner); };
        return *this;
    }

    template <class Getter, class Setter>
    TClassBuilder& Prop(std::string name, Getter get, Setter set, TPropOptions options = {}) {
        using V = std::decay_t<decltype((std::declval<const C&>().*get)())>;
        TPropInfo p;
        p.Name = std::move(name);
        p.Options = std::move(options);
        if constexpr (std::is_same_v<V, bool>) {
            p.Kind = TPropKind::Boolean;
        } else if constexpr (std::is_integral_v<V>) {
            p.Kind = TPropKind::Integer;
            p.Min = static_cast<int64_t>(std::numeric_limits<V>::min());
            p.Max = static_cast<int64_t>(std::numeric_limits<V>::max());
        } else if constexpr (std::is_same_v<V, std::string>) {
            p.Kind = TPropKind::String;
        } else if constexpr (std::is_same_v<V, TSetValue>) {
            p.Kind = TPropKind::Set;
        } else {
            static_assert(std::is_same_v<V, TNotifyEvent>, "unsupported property type");
            p.Kind = TPropKind::Event;
        }
        p.Get = [get](const TComponent& c) -> TPropValue {
            V v = (static_cast<const C&>(c).*get)();
            if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>)
                return static_cast<int64_t>(v);
            else
                return v;
        };
        p.Set = [set](TComponent& c, const TPropValue& value) {
            if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>)
                (static_cast<C&>(c).*set)(static_cast<V>(std::get<int64_t>(value)));
            else
                (static_cast<C&>(c).*set)(std::get<V>(value));
        };
        info_.Props.push_back(std::move(p));
        return *this;
    }

    template <class F>
    TClassBuilder& Field(std::string name, F* C::*member) {
        info_.Fields.push_back({std::move(name), [member](TComponent& root, TComponent* value) {
                                    auto* typed = dynamic_cast<F*>(value);
                                    if (!typed) return false;
                                    static_cast<C&>(root).*member = typed;
                                    return true;
                                }});
        return *this;
    }

    template <void (C::*Handler)(TObject*)>
    TClassBuilder& Method(std::string name) {
        info_.Methods.push_back({std::move(name), &NotifyThunk<C, Handler>});
        return *this;
    }

    TClassInfo Build() { return std::move(info_); }

private:
    TClassInfo info_;
};
