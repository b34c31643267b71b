// SPDX-License-Identifier: MIT
#include <scrollview/ClassInfo.h>

#include <map>
#include <mutex>

namespace scrollview {

// Finds published properties, methods and fields by climbing from a class descriptor through its
// Parent links, and keeps a registry of descriptors by class name. The search starts at the class
// itself, so a derived entry hides an inherited one of the same name. Registration and lookup
// share one mutex, and the registry holds plain addresses, so a registered descriptor must outlive
// its use.
const TPropInfo* TClassInfo::FindProp(const std::string& AName) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
        for (const TPropInfo& p : c->Props)
            if (p.Name == AName) return &p;
    return nullptr;
}

std::vector<const TPropInfo*> TClassInfo::AllProps() const {
    // Ancestors come first; a redeclared property is listed twice, while FindProp sees only the
    // derived entry.
    std::vector<const TPropInfo*> props = Parent ? Parent->AllProps() : std::vector<const TPropInfo*>{};
    for (const TPropInfo& p : Props) props.push_back(&p);
    return props;
}

const TMethodInfo* TClassInfo::FindMethod(const std::string& AName) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
        for (const TMethodInfo& m : c->Methods)
            if (m.Name == AName) return &m;
    return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(TNotifyEvent::TCode Code) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
        for (const TMethodInfo& m : c->Methods)
            if (m.Code == Code) return &m;
    return nullptr;
}

const TFieldInfo* TClassInfo::FindField(const std::string& AName) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
        for (const TFieldInfo& f : c->Fields)
            if (f.Name == AName) return &f;
    return nullptr;
}

namespace {
std::mutex gRegistryMutex;
std::map<std::string, const TClassInfo*>& Registry() {
    // Built on first use, so static initializers elsewhere can register classes early.
    static std::map<std::string, const TClassInfo*> registry;
    return registry;
}
}  // namespace

void RegisterClass(const TClassInfo& Info) {
    std::lock_guard lock(gRegistryMutex);
    // A second class with the same name replaces the first.
    Registry()[Info.Name] = &Info;
}

const TClassInfo* FindClass(const std::string& Name) {
    std::lock_guard lock(gRegistryMutex);
    auto it = Registry().find(Name);
    return it == Registry().end() ? nullptr : it->second;
}

}  // namespace scrollview
