// SPDX-License-Identifier: MIT
#include <scrollview/Component.h>

#include <algorithm>
#include <mutex>

#include <scrollview/ClassInfo.h>

namespace scrollview {

namespace {

// Guards every owner's list of components: a TMMTimer may release itself
// from its tick, on the timer service's thread, while the owning thread
// creates, releases or looks up other components of the same owner.
std::mutex gOwnerLists;

}  // namespace

// Ties the lifetime of components to ownership: an owner lists its components, is notified as they
// join and leave, and frees those still listed when it is destroyed. The link is made by attaching
// and undone by the destructor.
TComponent::TComponent(TComponent* AOwner) {
    AttachToOwner(AOwner);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (FOwner) FOwner->Remove(this);
}

void TComponent::DestroyComponents() {
    // Each component leaves this list as it is released; it still sees its
    // owner while it goes, so it can use the owner's lock.
    for (TComponent* last; (last = LastComponent()) != nullptr;) last->Free();
}

TComponent* TComponent::LastComponent() const {
    std::lock_guard lock(gOwnerLists);
    return FComponents.empty() ? nullptr : FComponents.back();
}

void TComponent::Free() {
    BeforeDestruction();
    // The guard is let go only after the delete, so the lock must not be part of this component.
    auto guard = LockIfAny(ReleaseLock());
    delete this;
}

void TComponent::AttachToOwner(TComponent* AOwner) {
    if (FOwner || !AOwner) return;
    FOwner = AOwner;
    {
        std::lock_guard lock(gOwnerLists);
        AOwner->FComponents.push_back(this);
    }
    AOwner->Notification(this, kOpInsert);
}

void TComponent::Remove(TComponent* Child) {
    {
        std::lock_guard lock(gOwnerLists);
        auto it = std::find(FComponents.begin(), FComponents.end(), Child);
        if (it == FComponents.end()) return;
        FComponents.erase(it);
    }
    Notification(Child, kOpRemove);
}

int TComponent::ComponentCount() const {
    std::lock_guard lock(gOwnerLists);
    return static_cast<int>(FComponents.size());
}

TComponent* TComponent::Components(int Index) const {
    std::lock_guard lock(gOwnerLists);
    return FComponents.at(static_cast<size_t>(Index));
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
    std::lock_guard lock(gOwnerLists);
    for (TComponent* c : FComponents)
        if (c->Name() == AName) return c;
    return nullptr;
}

const std::string& TComponent::ClassName() const {
    return ClassType().Name;
}

TSyncLock* TComponent::SyncLock() {
    return FOwner ? FOwner->SyncLock() : nullptr;
}

const TClassInfo& TComponent::StaticClass() {
    static const TClassInfo kInfo = TClassBuilder<TComponent>("TComponent", nullptr).Build();
    return kInfo;
}

}  // namespace scrollview
