// SPDX-License-Identifier: MIT
#pragma once
// A bare form on the offscreen platform, for tests of single controls.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include <scrollview/Application.h>
#include <scrollview/Form.h>

using namespace scrollview;

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        FForm = new TForm(nullptr);
        FForm->SetBounds(10, 10, 400, 300);
    }
    void TearDown() override { FForm->Free(); }

    template <class T>
    T* Add(int Left, int Top, int Width, int Height) {
        T* control = new T(FForm);
        control->SetParent(FForm);
        control->SetBounds(Left, Top, Width, Height);
        return control;
    }

    // Runs the event loop until `Done` or 5 s have passed.
    static bool PumpUntil(const std::function<bool()>& Done) {
        QElapsedTimer clock;
        clock.start();
        while (!Done() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return Done();
    }
    static void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

    TForm* FForm = nullptr;
};
