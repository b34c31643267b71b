// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <scrollview/Component.h>

using namespace scrollview;

namespace {
using TLog = std::vector<std::string>;

// Logs its BeforeDestruction and destructor to a shared log.
class TLogged : public TComponent {
public:
    TLogged(TComponent* AOwner, std::string AName, TLog& Log) : TComponent(AOwner), FLog(Log) { SetName(AName); }
    ~TLogged() override { FLog.push_back("~" + Name()); }
    void BeforeDestruction() override { FLog.push_back("before " + Name()); }

private:
    TLog& FLog;
};

// Finishes its own set-up before it joins its owner.
class TLateJoiner : public TComponent {
public:
    TLateJoiner(TComponent* AOwner, std::vector<int>& OwnerCountsSeen) : TComponent(nullptr) {
        OwnerCountsSeen.push_back(Owner() ? 1 : 0);
        AttachToOwner(AOwner);
        AttachToOwner(AOwner);  // already attached: no second entry
    }
};

TEST(ComponentTest, OwnerReleasesOwnedComponentsNewestFirst) {
    TLog log;
    auto* owner = new TLogged(nullptr, "owner", log);
    new TLogged(owner, "a", log);
    auto* b = new TLogged(owner, "b", log);
    new TLogged(b, "b1", log);  // owned by b, released when b is
    new TLogged(owner, "c", log);
    ASSERT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(b->Owner(), owner);

    owner->Free();
    EXPECT_EQ(log, (TLog{"before owner", "~owner", "before c", "~c", "before b", "~b", "before b1", "~b1", "before a",
                         "~a"}));
}

TEST(ComponentTest, ComponentReleasedFirstLeavesItsOwnerAndIsNotReleasedAgain) {
    TLog log;
    auto* owner = new TLogged(nullptr, "owner", log);
    new TLogged(owner, "a", log);
    auto* b = new TLogged(owner, "b", log);
    new TLogged(owner, "c", log);

    b->Free();
    ASSERT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0)->Name(), "a");
    EXPECT_EQ(owner->Components(1)->Name(), "c");
    EXPECT_EQ(owner->FindComponent("b"), nullptr);

    log.clear();
    owner->Free();  // ASan would flag a second release of b
    EXPECT_EQ(log, (TLog{"before owner", "~owner", "before c", "~c", "before a", "~a"}));
}

TEST(ComponentTest, AttachToOwnerJoinsOnceAtTheEndOfConstruction) {
    TLog log;
    auto* owner = new TLogged(nullptr, "owner", log);
    std::vector<int> seen;
    auto* late = new TLateJoiner(owner, seen);
    EXPECT_EQ(seen, std::vector<int>{0});
    EXPECT_EQ(late->Owner(), owner);
    ASSERT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(owner->Components(0), late);
    owner->Free();  // releases late exactly once (checked by ASan/LSan)
}

TEST(ComponentTest, FindComponentSearchesOwnedComponentsByName) {
    TLog log;
    TLogged owner(nullptr, "owner", log);
    auto* a = new TLogged(&owner, "Label1", log);
    auto* b = new TLogged(&owner, "Button1", log);
    new TLogged(b, "Inner", log);
    EXPECT_EQ(owner.FindComponent("Label1"), a);
    EXPECT_EQ(owner.FindComponent("Button1"), b);
    EXPECT_EQ(owner.FindComponent("Inner"), nullptr);  // not directly owned
    EXPECT_EQ(owner.FindComponent("label1"), nullptr);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
}

// Logs the notifications it gets as an owner. A component is named by the
// order it joined in: during either call only its pointer may be used.
class TWatchingOwner : public TComponent {
public:
    explicit TWatchingOwner(TLog& Log) : TComponent(nullptr), FLog(Log) {}
    ~TWatchingOwner() override { DestroyComponents(); }  // still itself while its components go
    void Notification(TComponent* AComponent, TOperation Operation) override {
        if (Operation == kOpInsert) FJoined.push_back(AComponent);
        const auto it = std::find(FJoined.begin(), FJoined.end(), AComponent);
        FLog.push_back((Operation == kOpInsert ? "insert " : "remove ") + std::to_string(it - FJoined.begin()));
    }

private:
    TLog& FLog;
    std::vector<TComponent*> FJoined;
};

TEST(ComponentTest, OwnerIsNotifiedAsEachComponentJoinsAndLeavesItsList) {
    TLog log;
    auto* owner = new TWatchingOwner(log);
    new TComponent(owner);                // 0
    auto* early = new TComponent(owner);  // 1
    std::vector<int> seen;
    new TLateJoiner(owner, seen);           // 2: joins once, at the end of its set-up
    new TComponent(new TComponent(owner));  // 3, owning one that is not the owner's
    EXPECT_EQ(log, (TLog{"insert 0", "insert 1", "insert 2", "insert 3"}));

    log.clear();
    early->Free();
    EXPECT_EQ(log, (TLog{"remove 1"}));

    log.clear();
    owner->Free();
    EXPECT_EQ(log, (TLog{"remove 3", "remove 2", "remove 0"}));
}

TEST(ComponentTest, SyncLockIsSharedFromTheOwner) {
    struct TLocked : TComponent {
        using TComponent::TComponent;
        TSyncLock* SyncLock() override { return &Lock; }
        TSyncLock Lock;
    };
    TLocked form(nullptr);
    auto* child = new TComponent(&form);
    auto* grandchild = new TComponent(child);
    EXPECT_EQ(child->SyncLock(), &form.Lock);
    EXPECT_EQ(grandchild->SyncLock(), &form.Lock);
    TComponent loose(nullptr);
    EXPECT_EQ(loose.SyncLock(), nullptr);
}
}  // namespace
