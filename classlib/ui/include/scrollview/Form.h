// SPDX-License-Identifier: MIT
#pragma once
#include <memory>
#include <string>

#include <scrollview/Colors.h>
#include <scrollview/Control.h>
#include <scrollview/NotifyEvent.h>

class QWidget;

namespace scrollview {

class THandOver;

// A top-level window. Left and Top place it on the screen, Width and Height
// size its client area. Its controls are the components it owns.
//
// Threads: the form and its controls belong to the UI thread. A handler raised
// on the form from another thread holds SyncLock() for its whole run; the UI
// thread takes the same lock while it paints or releases the controls such a
// handler touches, and for its own timer ticks. A timer tick must therefore
// not run a nested event loop (a modal box) while it holds the lock.
class TForm : public TControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    TColor Color() const { return FColor; }
    void SetColor(TColor AColor);

    const std::string& FontName() const { return FFontName; }
    void SetFontName(const std::string& AName);
    int FontHeight() const { return FFontHeight; }  // negative: character height in pixels
    void SetFontHeight(int AHeight);
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor AColor);
    int FontCharset() const { return FFontCharset; }
    void SetFontCharset(int Charset) { FFontCharset = Charset; }
    TSetValue FontStyle() const { return FFontStyle; }
    void SetFontStyle(const TSetValue& Style);

    bool DoubleBuffered() const { return FDoubleBuffered; }
    void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }
    bool OldCreateOrder() const { return FOldCreateOrder; }
    void SetOldCreateOrder(bool Value) { FOldCreateOrder = Value; }
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
    int TextHeight() const { return FTextHeight; }
    void SetTextHeight(int Value) { FTextHeight = Value; }

    TNotifyEvent OnCreate() const { return FOnCreate; }
    void SetOnCreate(TNotifyEvent Event) { FOnCreate = Event; }
    TNotifyEvent OnDestroy() const { return FOnDestroy; }
    void SetOnDestroy(TNotifyEvent Event) { FOnDestroy = Event; }

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void Show();
    void Close();

    // Raises OnCreate once construction has finished (the creator calls it).
    virtual void AfterConstruction();
    // Raises OnDestroy before anything is released, then waits for a handler
    // raised on the form off the UI thread that is still running.
    void BeforeDestruction() override;

    // The lock and the hand-over of changes made off the UI thread, for the
    // form and every control it owns.
    TSyncLock* SyncLock() override;
    THandOver* HandOverQueue() override { return FHandOver.get(); }

    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

protected:
    // The form's own lock lives inside it: BeforeDestruction waits for the
    // handlers under it instead.
    TSyncLock* ReleaseLock() override { return nullptr; }
    // Builds the form from its description (derived forms call it from their
    // constructor, once their fields exist).
    void InitInheritedComponent(const char* Description, const std::string& Source);
    void ApplyCaption() override;

private:
    void ApplyFont();
    // Orders the keyboard focus chain by the controls' TabOrder.
    void ApplyTabOrder();
    // Moves the form just far enough to lie on its screen's free area, which a
    // designed place scaled for a dense screen may leave.
    void KeepOnScreen();

    TColor FColor = clBtnFace;
    std::string FFontName = "MS Sans Serif";
    int FFontHeight = -11;
    TColor FFontColor = clWindowText;
    int FFontCharset = DEFAULT_CHARSET;
    TSetValue FFontStyle;
    bool FDoubleBuffered = false;
    bool FOldCreateOrder = false;
    int FPixelsPerInch = 96;
    int FTextHeight = 13;
    TNotifyEvent FOnCreate;
    TNotifyEvent FOnDestroy;
    // Created with the form, on the UI thread; goes after the controls.
    std::unique_ptr<THandOver> FHandOver;
};

}  // namespace scrollview
