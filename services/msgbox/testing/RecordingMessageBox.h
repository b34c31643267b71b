// SPDX-License-Identifier: MIT
#pragma once
// For tests: while alive, MessageBoxA records what it would have shown instead
// of showing it, and returns IDOK at once.
#include <mutex>
#include <string>
#include <vector>

#include <scrollview/MessageBox.h>

namespace scrollview {

class TRecordingMessageBox {
public:
    struct TEntry {
        std::string Text;
        std::string Caption;
        unsigned Style;
        bool operator==(const TEntry&) const = default;
    };

    TRecordingMessageBox() {
        FPrevious = SetMessageBoxHandler([this](const std::string& Text, const std::string& Caption, unsigned Style) {
            std::lock_guard lock(FMutex);
            FEntries.push_back({Text, Caption, Style});
            return IDOK;
        });
    }
    ~TRecordingMessageBox() { SetMessageBoxHandler(FPrevious); }
    TRecordingMessageBox(const TRecordingMessageBox&) = delete;
    TRecordingMessageBox& operator=(const TRecordingMessageBox&) = delete;

    std::vector<TEntry> Entries() const {
        std::lock_guard lock(FMutex);
        return FEntries;
    }
    void Clear() {
        std::lock_guard lock(FMutex);
        FEntries.clear();
    }

private:
    mutable std::mutex FMutex;
    std::vector<TEntry> FEntries;
    TMessageBoxHandler FPrevious;
};

}  // namespace scrollview
