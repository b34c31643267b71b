// SPDX-License-Identifier: MIT
// The message box interface: the stderr line with no handler installed, and a
// recorder that replaces it and restores it.
#include <gtest/gtest.h>

#include <scrollview/MessageBox.h>
#include "RecordingMessageBox.h"

using namespace scrollview;

namespace {

TEST(MessageBoxTest, WithNoUiWritesCaptionAndTextAsOneLineToStderr) {
    testing::internal::CaptureStderr();
    const int result = MessageBoxA(nullptr, "fails to create timer event", "TMMTimer Error", MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TMMTimer Error: fails to create timer event\n");
    EXPECT_EQ(result, IDOK);
}

TEST(MessageBoxTest, ARecorderReplacesTheBoxAndRestoresItWhenGone) {
    {
        TRecordingMessageBox boxes;
        testing::internal::CaptureStderr();
        MessageBoxA(nullptr, "text", "caption", MB_OK);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(boxes.Entries(), (std::vector<TRecordingMessageBox::TEntry>{{"text", "caption", MB_OK}}));
    }
    testing::internal::CaptureStderr();
    MessageBoxA(nullptr, "text", "caption", MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caption: text\n");
}

}  // namespace
