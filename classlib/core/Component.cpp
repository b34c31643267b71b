// SPDX-License-Identifier: MIT
#include <scrollview/Component.h>

#include <algorithm>

#include <scrollview/ClassInfo.h>

namespace scrollview {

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
    while (!FComponents.empty()) FComponents.back()->Free();
}

void TComponent::Free() {
    BeforeDestruction();
    // The guard is let go only after the delete, so the lock must not be part of this component.
    auto guard = LockIfAny(ReleaseLock());
    delete this;
}

void TComponent::AttachToOwner(TComponent* AOwner) {
    // The first owner stays; later calls are ignored.
    if (FOwner || !AOwner) return;
    FOwner = AOwner;
    AOwner->FComponents.push_back(this);
    AOwner->Notification(this, kOpInsert);
}

void TComponent::Remove(TComponent* Child) {
    auto it = std::find(FComponents.begin(), FComponents.end(), Child);
    if (it == FComponents.end()) return;
    FComponents.erase(it);
    // When the destructor calls this, the derived parts of Child are already gone.
    Notification(Child, kOpRemove);
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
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
