// SPDX-License-Identifier: MIT
#pragma once
#include <memory>
#include <string>

#include <scrollview/Colors.h>
#include <scrollview/Control.h>
#include <scrollview/NotifyEvent.h>

class QWidget;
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
    explicit TForm(TComponent* owner);
    ~TForm() override;

    TColor Color() const { return color_; }
    void SetColor(TColor color);

    const std::string& FontName() const { return fontName_; }
    void SetFontName(const std::string& name);
    int FontHeight() const { return fontHeight_; }  // negative: character height in pixels
    void SetFontHeight(int height);
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color);
    int FontCharset() const { return fontCharset_; }
    void SetFontCharset(int charset) { fontCharset_ = charset; }
    TSetValue FontStyle() const { return fontStyle_; }
    void SetFontStyle(const TSetValue& style);

    bool DoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool value) { doubleBuffered_ = value; }
    bool OldCreateOrder() const { return oldCreateOrder_; }
    void SetOldCreateOrder(bool value) { oldCreateOrder_ = value; }
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int value) { pixelsPerInch_ = value; }
    int TextHeight() const { return textHeight_; }
    void SetTextHeight(int value) { textHeight_ = value; }

    TNotifyEvent OnCreate() const { return onCreate_; }
    void SetOnCreate(TNotifyEvent event) { onCreate_ = event; }
    TNotifyEvent OnDestroy() const { return onDestroy_; }
    void SetOnDestroy(TNotifyEvent event) { onDestroy_ = event; }

    void SetBounds(int left, int top, int width, int height) override;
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
    void InitInheritedComponent(const char* description, const std::string& source);
    void ApplyCaption() override;

private:
    void ApplyFont();
    // Orders the keyboard focus chain by the controls' TabOrder.
    void ApplyTabOrder();

    TColor color_ = clBtnFace;
    std::string fontName_ = "MS Sans Serif";
    int fontHeight_ = -11;
    TColor fontColor_ = clWindowText;
    int fontCharset_ = DEFAULT_CHARSET;
    TSetValue fontStyle_;
    bool doubleBuffered_ = false;
    bool oldCreateOrder_ = false;
    int pixelsPerInch_ = 96;
    int textHeight_ = 13;
    TNotifyEvent onCreate_;
    TNotifyEvent onDestroy_;
    // Created with the form, on the UI thread; goes after the controls.
    std::unique_ptr<THandOver> FHandOver;
};
