// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <thread>

#include <scrollview/MainThread.h>
#include <scrollview/NotifyEvent.h>
#include "TestClasses.h"

using namespace scrollview;

namespace {
// Handler target that records the sender and whether its form's sync lock
// was free while it ran.
class TLockProbe : public TComponent {
public:
    using TComponent::TComponent;
    void Handler(TObject* ASender) {
        Sender = ASender;
        // Fetched on the handler's own thread; the helper thread only tries the lock.
        ++Calls;
        // Probed from another thread: try_lock on a mutex the caller holds is undefined.
        TSyncLock* lock = SyncLock();
        std::thread probe([&] {
            LockWasFree = lock->try_lock();
            // Released on the thread that took it, as a mutex requires.
            if (LockWasFree) lock->unlock();
        });
        // Joining before returning keeps the captured local alive for the helper thread and
        // settles LockWasFree by the time the handler ends.
        probe.join();
    }
    TObject* Sender = nullptr;
    int Calls = 0;
    bool LockWasFree = false;
};

TEST(NotifyEventTest, CallsTheHandlerWithTheSender) {
    TTestRoot root;
    TTestControl sender(nullptr);
    TNotifyEvent event = MakeNotifyEvent<&TTestRoot::ButtonClick>(&root);
    RaiseNotifyEvent(event, &sender);
    RaiseNotifyEvent(event, nullptr);
    ASSERT_EQ(root.Calls.size(), 2u);
    // The cast makes the pair's second type TObject*, the type the sender is compared as.
    EXPECT_EQ(root.Calls[0], std::make_pair(std::string("ButtonClick"), static_cast<TObject*>(&sender)));
    EXPECT_EQ(root.Calls[1].second, nullptr);
}

TEST(NotifyEventTest, UnboundEventDoesNothing) {
    TTestRoot root;
    // An object without a code pointer still counts as unbound, so the code pointer decides.
    TNotifyEvent unbound{&root, nullptr};
    EXPECT_FALSE(unbound);
    RaiseNotifyEvent(unbound, &root);
    RaiseNotifyEvent(TNotifyEvent{}, &root);
    EXPECT_TRUE(root.Calls.empty());
}

TEST(NotifyEventTest, MakeNotifyEventEqualsTheRegistryBinding) {
    TTestRoot root;
    const TMethodInfo* method = root.ClassType().FindMethod("FormCreate");
    ASSERT_NE(method, nullptr);
    // The extra parentheses keep the macro from splitting the braced initializer at its comma.
    EXPECT_EQ(MakeNotifyEvent<&TTestRoot::FormCreate>(&root), (TNotifyEvent{&root, method->Code}));
    // Same object but another method, so equality has to look at the code pointer too.
    EXPECT_NE(MakeNotifyEvent<&TTestRoot::ButtonClick>(&root), (TNotifyEvent{&root, method->Code}));
}

TEST(NotifyEventTest, OffTheMainThreadTheHandlerRunsHoldingTheSyncLock) {
    ASSERT_TRUE(IsMainThread());
    TTestRoot form;
    auto* probe = new TLockProbe(&form);  // shares the form's lock
    TNotifyEvent event = MakeNotifyEvent<&TLockProbe::Handler>(probe);

    RaiseNotifyEvent(event, &form);
    EXPECT_EQ(probe->Calls, 1);
    EXPECT_TRUE(probe->LockWasFree) << "the UI thread raises without taking the lock";

    bool offMain = true;
    std::thread worker([&] {
        // Stored here and checked after the join, which also makes the worker's writes to the
        // probe visible to the main thread.
        offMain = !IsMainThread();
        RaiseNotifyEvent(event, nullptr);
    });
    worker.join();
    EXPECT_TRUE(offMain);
    EXPECT_EQ(probe->Calls, 2);
    EXPECT_EQ(probe->Sender, nullptr);
    EXPECT_FALSE(probe->LockWasFree) << "a timer thread's handler must hold the form's lock";

    // The lock is released again once the handler has returned.
    ASSERT_TRUE(form.SyncLock()->try_lock());
    // Taken by the try_lock above on this same thread, so it must be given back before the form is
    // destroyed.
    form.SyncLock()->unlock();
}

TEST(NotifyEventTest, OffTheMainThreadWithoutASyncLockTheHandlerStillRuns) {
    struct TCounter : TComponent {
        using TComponent::TComponent;
        void Count(TObject*) { ++Calls; }
        int Calls = 0;
    } counter(nullptr);
    // The counter was built without an owner, so it has no form whose lock it could share.
    TNotifyEvent event = MakeNotifyEvent<&TCounter::Count>(&counter);
    std::thread worker([&] { RaiseNotifyEvent(event, nullptr); });
    worker.join();
    EXPECT_EQ(counter.Calls, 1);
}
}  // namespace
