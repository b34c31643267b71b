// SPDX-License-Identifier: MIT
#pragma once
// Creates the program's window as the program does, from a folder holding the
// BG.bmp the test chose, with the fake timer service and the recording box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <scrollview/Application.h>
#include "BmpWriter.h"
#include "FakeTimeService.h"
#include "RecordingMessageBox.h"
#include "ScopedCurrentDir.h"
#include "Unit1.h"

// Every pixel of a test picture tells its column and row apart.
inline uint32_t PictureColour(int x, int y) {
    return (static_cast<uint32_t>(x) << 12 | static_cast<uint32_t>(y)) & 0xFFFFFF;
}

inline std::vector<uint8_t> TestPicture(int width, int height) {
    return EncodeBmp24(width, height, PictureColour);
}

class Form1Test : public ::testing::Test {
protected:
    // `bg` is BG.bmp's content; nullopt leaves the file out.
    void Create(const std::optional<std::vector<uint8_t>>& bg) {
        char pattern[] = "/tmp/form1-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        if (bg) WriteFile((dir_ / "BG.bmp").string(), *bg);
        {
            TScopedCurrentDir inDir(dir_);
            Application->CreateForm(Form1);
        }
        ASSERT_NE(Form1, nullptr);
    }
    void TearDown() override {
        if (Form1) Form1->Free();
        Form1 = nullptr;
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    void Tick() { Form1->Timer1Timer(Form1->Timer1); }
    uint32_t ViewPixel(int x, int y) { return Form1->Image1->Canvas()->ScanLine(y)[x]; }

    TFakeTimeService fake;
    TRecordingMessageBox boxes;

private:
    std::filesystem::path dir_;
};
