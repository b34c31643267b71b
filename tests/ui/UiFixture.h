// SPDX-License-Identifier: MIT
#pragma once
// A bare form on the offscreen platform, for tests of single controls.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include <scrollview/Application.h>
#include <scrollview/Form.h>

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TForm(nullptr);
        form->SetBounds(10, 10, 400, 300);
    }
    void TearDown() override { form->Free(); }

    template <class T>
    T* Add(int left, int top, int width, int height) {
        T* control = new T(form);
        control->SetParent(form);
        control->SetBounds(left, top, width, height);
        return control;
    }

    // Runs the event loop until `done` or 5 s have passed.
    static bool PumpUntil(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
    static void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

    TForm* form = nullptr;
};
