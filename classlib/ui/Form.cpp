// SPDX-License-Identifier: MIT
#include <scrollview/Form.h>

#include <QFont>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <mutex>
#include <vector>

#include <scrollview/ClassInfo.h>
#include <scrollview/FormReader.h>
#include <scrollview/StandardClasses.h>
#include "internal/HandOver.h"

namespace scrollview {

// The form's top-level widget. The window system may repaint any part of it
// (when shown, uncovered); drawing done on a paint box is not kept across that,
// so an expose repaints the whole client area from scratch.
class TFormWindow : public QWidget {
public:
    explicit TFormWindow(TForm* Form) : FForm(Form) { setAutoFillBackground(true); }

protected:
    bool event(QEvent* Event) override {
        if (Event->type() == QEvent::Move || Event->type() == QEvent::Resize || Event->type() == QEvent::Show)
            FitFrame();
        if (Event->type() == QEvent::WinIdChange && windowHandle() && !FFiltering) {
            windowHandle()->installEventFilter(this);
            FFiltering = true;
        }
        return QWidget::event(Event);
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // Qt would restore an exposed area from its backing store, where the
        // last frame of a paint box still is: repaint the whole client area
        // instead, the opaque paint boxes included (a form's update alone
        // does not reach them).
        if (Event->type() == QEvent::Expose) {
            update();
            for (QWidget* child : findChildren<QWidget*>()) child->update();
        }
        return QWidget::eventFilter(Watched, Event);
    }

private:
    // The form's Width and Height are the whole window's, frame included: once
    // a window manager has framed the window, the client area shrinks by the
    // frame, and the frame stands at Left, Top. Done once, so the user may
    // resize the window afterwards; with no window manager nothing changes.
    void FitFrame() {
        if (FFramed || !windowHandle()) return;
        const QMargins frame = windowHandle()->frameMargins();
        if (frame.isNull()) return;
        FFramed = true;
        resize(FForm->Width() - frame.left() - frame.right(), FForm->Height() - frame.top() - frame.bottom());
        move(FForm->Left(), FForm->Top());
    }

    TForm* FForm;
    bool FFiltering = false;
    bool FFramed = false;
};

TForm::TForm(TComponent* AOwner) : TControl(AOwner), FHandOver(std::make_unique<THandOver>()) {
    AttachWidget(new TFormWindow(this));
    SetColor(FColor);
    ApplyFont();
}

TForm::~TForm() {
    // Controls use the sync lock while they go, so release them while it exists.
    DestroyComponents();
}

TSyncLock* TForm::SyncLock() {
    return &FHandOver->Lock();
}

void TForm::InitInheritedComponent(const char* Description, const std::string& Source) {
    RegisterStandardClasses();  // the description creates its controls by class name
    ReadComponent(*this, Description, Source);
    ApplyTabOrder();
}

void TForm::ApplyTabOrder() {
    std::vector<TControl*> order;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* control = dynamic_cast<TControl*>(Components(i)); control && control->TabOrder() >= 0)
            order.push_back(control);
    std::stable_sort(order.begin(), order.end(),
                     [](TControl* A, TControl* B) { return A->TabOrder() < B->TabOrder(); });
    for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1]->Widget(), order[i]->Widget());
}

void TForm::AfterConstruction() {
    RaiseNotifyEvent(FOnCreate, this);
}

void TForm::BeforeDestruction() {
    RaiseNotifyEvent(FOnDestroy, this);
    // A handler raised on the form off the UI thread may still be running;
    // it finishes before any part of the form goes, its derived part first.
    // (OnDestroy has stopped what raises such handlers.)
    std::lock_guard barrier(FHandOver->Lock());
}

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    Widget()->move(ALeft, ATop);
    Widget()->resize(AWidth, AHeight);
}

void TForm::ApplyCaption() {
    Widget()->setWindowTitle(QString::fromStdString(Caption()));
}

void TForm::SetColor(TColor AColor) {
    FColor = AColor;
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(ColorToRgb(AColor)));
    Widget()->setPalette(palette);
}

void TForm::SetFontName(const std::string& AName) {
    FFontName = AName;
    ApplyFont();
}

void TForm::SetFontHeight(int AHeight) {
    FFontHeight = AHeight;
    ApplyFont();
}

void TForm::SetFontColor(TColor AColor) {
    FFontColor = AColor;
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgb(ColorToRgb(AColor)));
    palette.setColor(QPalette::ButtonText, QColor::fromRgb(ColorToRgb(AColor)));
    Widget()->setPalette(palette);
}

void TForm::SetFontStyle(const TSetValue& Style) {
    FFontStyle = Style;
    ApplyFont();
}

void TForm::ApplyFont() {
    QFont font(QString::fromStdString(FFontName));
    // A negative height is the character height in pixels; a positive one
    // includes the internal leading, which we approximate by the same size.
    font.setPixelSize(FFontHeight < 0 ? -FFontHeight : (FFontHeight > 0 ? FFontHeight : 11));
    auto has = [&](const char* AName) {
        for (const std::string& s : FFontStyle)
            if (s == AName) return true;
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
    KeepOnScreen();
    Widget()->show();
}

void TForm::KeepOnScreen() {
    const QScreen* screen = Widget()->screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    const int left = std::max(room.left(), std::min(Left(), room.right() + 1 - Width()));
    const int top = std::max(room.top(), std::min(Top(), room.bottom() + 1 - Height()));
    if (left != Left() || top != Top()) SetBounds(left, top, Width(), Height());
}

void TForm::Close() {
    Widget()->close();
}

const TClassInfo& TForm::StaticClass() {
    static const TClassInfo kInfo =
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
    return kInfo;
}

}  // namespace scrollview
