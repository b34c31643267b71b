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

using namespace scrollview;

// Every pixel of a test picture tells its column and row apart.
inline uint32_t PictureColour(int X, int Y) {
    return (static_cast<uint32_t>(X) << 12 | static_cast<uint32_t>(Y)) & 0xFFFFFF;
}

inline std::vector<uint8_t> TestPicture(int Width, int Height) {
    return EncodeBmp24(Width, Height, PictureColour);
}

class Form1Test : public ::testing::Test {
protected:
    // `Bg` is BG.bmp's content; nullopt leaves the file out.
    void Create(const std::optional<std::vector<uint8_t>>& Bg) {
        char pattern[] = "/tmp/form1-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        FDir = pattern;
        if (Bg) WriteFile((FDir / "BG.bmp").string(), *Bg);
        {
            TScopedCurrentDir inDir(FDir);
            Application->CreateForm(Form1);
        }
        ASSERT_NE(Form1, nullptr);
    }
    void TearDown() override {
        if (Form1) Form1->Free();
        Form1 = nullptr;
        if (!FDir.empty()) std::filesystem::remove_all(FDir);
    }
    void Tick() { Form1->Timer1Timer(Form1->Timer1); }
    uint32_t ViewPixel(int X, int Y) { return Form1->Image1->Canvas()->ScanLine(Y)[X]; }

    TFakeTimeService FFake;
    TRecordingMessageBox FBoxes;

private:
    std::filesystem::path FDir;
};
