// SPDX-License-Identifier: MIT
#pragma once
// For tests: while alive, MessageBoxA records what it would have shown instead
// of showing it, and returns IDOK at once.
#include <mutex>
#include <string>
#include <vector>

#include <scrollview/MessageBox.h>

class TRecordingMessageBox {
public:
    struct TEntry {
        std::string Text;
        std::string Caption;
        unsigned Style;
        bool operator==(const TEntry&) const = default;
    };

    TRecordingMessageBox() {
        previous_ = SetMessageBoxHandler([this](const std::string& text, const std::string& caption, unsigned style) {
            std::lock_guard lock(mutex_);
            entries_.push_back({text, caption, style});
            return IDOK;
        });
    }
    ~TRecordingMessageBox() { SetMessageBoxHandler(previous_); }
    TRecordingMessageBox(const TRecordingMessageBox&) = delete;
    TRecordingMessageBox& operator=(const TRecordingMessageBox&) = delete;

    std::vector<TEntry> Entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<TEntry> entries_;
    TMessageBoxHandler previous_;
};
