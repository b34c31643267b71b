// SPDX-License-Identifier: MIT
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include <scrollview/Export.h>
#include <scrollview/SyncLock.h>
#include <scrollview/Types.h>

namespace scrollview {

struct TClassInfo;

// What happened to a component in its owner's list (see TComponent::Notification).
enum TOperation { kOpInsert, kOpRemove };

// Holds `Lock` for the guard's life, if there is a lock at all.
inline std::unique_lock<TSyncLock> LockIfAny(TSyncLock* Lock) {
    return Lock ? std::unique_lock(*Lock) : std::unique_lock<TSyncLock>();
}

// A component with an owner. The owner releases the components it still holds,
// newest first, when it is released; a component released earlier leaves its
// owner's list first, so nothing is released twice.
class SCROLLVIEW_API TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    // Releases the component: BeforeDestruction, then delete while holding
    // ReleaseLock(), so that no handler raised off the UI thread is using any
    // part of it as it goes.
    void Free();
    virtual void BeforeDestruction() {}

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& AName) { FName = AName; }

    // The owned components. Each call is safe beside a component leaving
    // the list on another thread (a TMMTimer released from its own tick);
    // a walk by index sees the list as it is at each call.
    int ComponentCount() const;
    TComponent* Components(int Index) const;
    TComponent* FindComponent(const std::string& AName) const;

    static const TClassInfo& StaticClass();
    virtual const TClassInfo& ClassType() const { return StaticClass(); }
    const std::string& ClassName() const;

    // The component that a form description nests this one in; controls take it
    // as their parent window, other components ignore it.
    virtual void SetParentComponent(TComponent*) {}
    virtual TComponent* GetParentComponent() const { return nullptr; }

    // The lock that serialises handlers raised off the UI thread on this
    // component with the UI thread's work on it. Forms have one; by default a
    // component shares its owner's.
    virtual TSyncLock* SyncLock();

protected:
    // Called on the owner when `AComponent` joins its list (kOpInsert, as the
    // component is constructed) or leaves it (kOpRemove, as it is destroyed),
    // so that an owner that keeps its own reference to a component can drop
    // it. Only the TComponent part of `AComponent` is sure to exist during
    // either call: compare the pointer, do not use the object.
    virtual void Notification(TComponent* /*AComponent*/, TOperation /*Operation*/) {}

    // The lock Free holds while the component is deleted: none by default;
    // controls, which handlers off the UI thread draw on, take their owner's.
    virtual TSyncLock* ReleaseLock() { return nullptr; }

    // Releases the owned components, newest first. The destructor does it
    // last; a class whose members its components use calls it first.
    void DestroyComponents();

    // For components that must finish their own set-up before joining the
    // owner (construct with a null owner, then attach at the end).
    void AttachToOwner(TComponent* AOwner);

private:
    SCROLLVIEW_LOCAL TComponent* LastComponent() const;  // the newest owned component, or nullptr
    SCROLLVIEW_LOCAL void Remove(TComponent* Child);

    TComponent* FOwner = nullptr;
    std::string FName;
    std::vector<TComponent*> FComponents;
};

}  // namespace scrollview
