// SPDX-License-Identifier: MIT
#pragma once
// Aborts the test binary when it is still inside the watchdog's scope after
// `Limit`: around a test that waits for real ticks, or around a whole run
// whose event loop may hang. Leaving the scope earlier stops it.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class TWatchdog {
public:
    explicit TWatchdog(std::chrono::seconds Limit = std::chrono::seconds(30))
        : FThread([this, Limit] {
              std::unique_lock lock(FLock);
              if (!FDone.wait_for(lock, Limit, [this] { return FCancelled; })) {
                  std::fprintf(stderr, "watchdog: test hung for %lld s\n", static_cast<long long>(Limit.count()));
                  std::abort();
              }
          }) {}
    ~TWatchdog() {
        {
            std::lock_guard lock(FLock);
            FCancelled = true;
        }
        FDone.notify_all();
        FThread.join();
    }

private:
    std::mutex FLock;
    std::condition_variable FDone;
    bool FCancelled = false;
    std::thread FThread;
};
