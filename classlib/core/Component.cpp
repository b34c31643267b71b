// SPDX-License-Identifier: MIT
#include <scrollview/Component.h>

#include <algorithm>

#include <scrollview/ClassInfo.h>

TComponent::TComponent(TComponent* owner) {
    AttachToOwner(owner);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) owner_->Remove(this);
}

void TComponent::DestroyComponents() {
    // Each component leaves this list as it is released; it still sees its
    // owner while it goes, so it can use the owner's lock.
    while (!components_.empty()) components_.back()->Free();
}

void TComponent::Free() {
    BeforeDestruction();
    auto guard = LockIfAny(ReleaseLock());
    delete this;
}

void TComponent::AttachToOwner(TComponent* owner) {
    if (owner_ || !owner) return;
    owner_ = owner;
    owner->components_.push_back(this);
    owner->Notification(this, opInsert);
}

void TComponent::Remove(TComponent* child) {
    auto it = std::find(components_.begin(), components_.end(), child);
    if (it == components_.end()) return;
    components_.erase(it);
    Notification(child, opRemove);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    for (TComponent* c : components_)
        if (c->Name() == name) return c;
    return nullptr;
}

const std::string& TComponent::ClassName() const {
    return ClassType().Name;
}

TSyncLock* TComponent::SyncLock() {
    return owner_ ? owner_->SyncLock() : nullptr;
}

const TClassInfo& TComponent::StaticClass() {
    static const TClassInfo info = TClassBuilder<TComponent>("TComponent", nullptr).Build();
    return info;
}
