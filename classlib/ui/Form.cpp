// SPDX-License-Identifier: MIT
#include <scrollview/Form.h>

#include <QCloseEvent>
#include <QFont>
#include <QPalette>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <mutex>
#include <vector>

#include <scrollview/ClassInfo.h>
#include <scrollview/FormReader.h>
#include <scrollview/StandardClasses.h>
#include "internal/HandOver.h"

// The form's top-level widget. The window system may repaint any part of it
// (when shown, uncovered); drawing done on a paint box is not kept across that,
// so an expose repaints the whole client area from scratch.
class TFormWindow : public QWidget {
public:
    explicit TFormWindow(TForm* form) : form_(form) { setAutoFillBackground(true); }

protected:
    // Every close is accepted; the application ends its loop when its main
    // form's window closes.
    void closeEvent(QCloseEvent* event) override { event->accept(); }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
            FitFrame();
        if (event->type() == QEvent::WinIdChange && windowHandle() && !filtering_) {
            windowHandle()->installEventFilter(this);
            filtering_ = true;
        }
        return QWidget::event(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt would restore an exposed area from its backing store, where the
        // last frame of a paint box still is: repaint the whole client area
        // instead, the opaque paint boxes included (a form's update alone
        // does not reach them).
        if (event->type() == QEvent::Expose) {
            update();
            for (QWidget* child : findChildren<QWidget*>()) child->update();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // The form's Width and Height are the whole window's, frame included: once
    // a window manager has framed the window, the client area shrinks by the
    // frame, and the frame stands at Left, Top. Done once, so the user may
    // resize the window afterwards; with no window manager nothing changes.
    void FitFrame() {
        if (framed_ || !windowHandle()) return;
        const QMargins frame = windowHandle()->frameMargins();
        if (frame.isNull()) return;
        framed_ = true;
        resize(form_->Width() - frame.left() - frame.right(), form_->Height() - frame.top() - frame.bottom());
        move(form_->Left(), form_->Top());
    }

    TForm* form_;
    bool filtering_ = false;
    bool framed_ = false;
};

TForm::TForm(TComponent* owner) : TControl(owner), FHandOver(std::make_unique<THandOver>()) {
    AttachWidget(new TFormWindow(this));
    SetColor(color_);
    ApplyFont();
}

TForm::~TForm() {
    // Controls use the sync lock while they go, so release them while it exists.
    DestroyComponents();
}

TSyncLock* TForm::SyncLock() {
    return &FHandOver->Lock();
}

void TForm::InitInheritedComponent(const char* description, const std::string& source) {
    RegisterStandardClasses();  // the description creates its controls by class name
    ReadComponent(*this, description, source);
    ApplyTabOrder();
}

void TForm::ApplyTabOrder() {
    std::vector<TControl*> order;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* control = dynamic_cast<TControl*>(Components(i)); control && control->TabOrder() >= 0)
            order.push_back(control);
    std::stable_sort(order.begin(), order.end(),
                     [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1]->Widget(), order[i]->Widget());
}

void TForm::AfterConstruction() {
    RaiseNotifyEvent(onCreate_, this);
}

void TForm::BeforeDestruction() {
    RaiseNotifyEvent(onDestroy_, this);
    // A handler raised on the form off the UI thread may still be running;
    // it finishes before any part of the form goes, its derived part first.
    // (OnDestroy has stopped what raises such handlers.)
    std::lock_guard barrier(FHandOver->Lock());
}

void TForm::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    Widget()->move(left, top);
    Widget()->resize(width, height);
}

void TForm::ApplyCaption() {
    Widget()->setWindowTitle(QString::fromStdString(Caption()));
}

void TForm::SetColor(TColor color) {
    color_ = color;
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(ColorToRgb(color)));
    Widget()->setPalette(palette);
}

void TForm::SetFontName(const std::string& name) {
    fontName_ = name;
    ApplyFont();
}

void TForm::SetFontHeight(int height) {
    fontHeight_ = height;
    ApplyFont();
}

void TForm::SetFontColor(TColor color) {
    fontColor_ = color;
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgb(ColorToRgb(color)));
    palette.setColor(QPalette::ButtonText, QColor::fromRgb(ColorToRgb(color)));
    Widget()->setPalette(palette);
}

void TForm::SetFontStyle(const TSetValue& style) {
    fontStyle_ = style;
    ApplyFont();
}

void TForm::ApplyFont() {
    QFont font(QString::fromStdString(fontName_));
    // A negative height is the character height in pixels; a positive one
    // includes the internal leading, which we approximate by the same size.
    font.setPixelSize(fontHeight_ < 0 ? -fontHeight_ : (fontHeight_ > 0 ? fontHeight_ : 11));
    auto has = [&](const char* name) {
        for (const std::string& s : fontStyle_)
            if (s == name) return true;
        return false;
    };
    font.setBold(has("fsBold"));
    font.setItalic(has("fsItalic"));
    font.setUnderline(has("fsUnderline"));
    font.setStrikeOut(has("fsStrikeOut"));
    Widget()->setFont(font);
}

void TForm::Show() {
    SetVisible(true);
    Widget()->show();
}

void TForm::Close() {
    Widget()->close();
}

const TClassInfo& TForm::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TForm>("TForm", &TControl::StaticClass())
            .Prop("Caption", &TForm::Caption, &TForm::SetCaption)
            .Prop("Color", &TForm::Color, &TForm::SetColor, {.Idents = ColorIdents(), .Default = int64_t{clBtnFace}})
            .Prop("Font.Charset", &TForm::FontCharset, &TForm::SetFontCharset, {.Idents = CharsetIdents()})
            .Prop("Font.Color", &TForm::FontColor, &TForm::SetFontColor, {.Idents = ColorIdents()})
            .Prop("Font.Height", &TForm::FontHeight, &TForm::SetFontHeight)
            .Prop("Font.Name", &TForm::FontName, &TForm::SetFontName)
            .Prop("Font.Style", &TForm::FontStyle, &TForm::SetFontStyle,
                  {.Elements = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}})
            .Prop("OldCreateOrder", &TForm::OldCreateOrder, &TForm::SetOldCreateOrder)
            .Prop("DoubleBuffered", &TForm::DoubleBuffered, &TForm::SetDoubleBuffered, {.Default = false})
            .Prop("OnCreate", &TForm::OnCreate, &TForm::SetOnCreate)
            .Prop("OnDestroy", &TForm::OnDestroy, &TForm::SetOnDestroy)
            .Prop("PixelsPerInch", &TForm::PixelsPerInch, &TForm::SetPixelsPerInch)
            .Prop("TextHeight", &TForm::TextHeight, &TForm::SetTextHeight)
            .Build();
    return info;
}
