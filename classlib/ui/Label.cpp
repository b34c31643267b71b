// SPDX-License-Identifier: MIT
#include <scrollview/Label.h>

#include <QEvent>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <QWidget>
#include <QtMath>

#include <scrollview/ClassInfo.h>
#include <scrollview/MainThread.h>

namespace scrollview {

// Shows one line of text. The text is laid out once when it changes and
// painted from the glyphs kept since, so a caption rewritten every tick costs
// one layout and one draw of its own rectangle.
class TLabelWidget : public QWidget {
public:
    explicit TLabelWidget(TLabel* Label) : FLabel(Label) {}

    const QString& Text() const { return FText; }
    int TextWidth() const { return FTextWidth; }
    void SetText(const QString& AText) {
        if (AText == FText) return;
        FText = AText;
        Layout();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        for (const QGlyphRun& run : FGlyphs) painter.drawGlyphRun(QPointF(0, 0), run);
    }
    void changeEvent(QEvent* Event) override {
        if (Event->type() == QEvent::FontChange) {
            // The kept glyphs belong to the old font. Layout comes first because FitText uses the
            // text width it measures.
            Layout();
            FLabel->FitText();
        }
        QWidget::changeEvent(Event);
    }

private:
    void Layout() {
        QTextLayout layout(FText, font());
        layout.beginLayout();
        // No width is set on the line, so long text is not wrapped.
        QTextLine line = layout.createLine();
        layout.endLayout();
        FTextWidth = line.isValid() ? qRound(line.naturalTextWidth()) : 0;
        FGlyphs = layout.glyphRuns();
    }

    TLabel* FLabel;
    QString FText;
    int FTextWidth = 0;
    QList<QGlyphRun> FGlyphs;
};

namespace {
TLabelWidget* Shown(QWidget* Widget) {
    return static_cast<TLabelWidget*>(Widget);
}
}  // namespace

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {
    AttachWidget(new TLabelWidget(this));
}

// Reads the widget, not Caption(): after a caption change off the UI thread the two can differ
// until the hand-over is applied.
std::string TLabel::ShownText() const {
    return Shown(Widget())->Text().toStdString();
}

// Off the UI thread the widget is left alone and the label is queued. The caller must then hold
// the form's sync lock, because Queue changes its list without taking it. Captions set before the
// hand-over runs collapse into the last one.
void TLabel::ApplyCaption() {
    if (IsMainThread())
        ShowText(Caption());
    else
        HandOver();
}

// THandOver::Apply holds the sync lock around this call. That lock is not recursive, so nothing
// reached from here may take it.
void TLabel::ApplyHandOver() {
    ShowText(Caption());
}

void TLabel::ShowText(const std::string& Text) {
    Shown(Widget())->SetText(QString::fromStdString(Text));
    FitText();
}

void TLabel::FitText() {
    if (FAutoSize) SetBounds(Left(), Top(), Width(), Height());
}

void TLabel::SetAutoSize(bool Value) {
    FAutoSize = Value;
    FitText();
}

// With AutoSize on, the requested size is ignored: for text 40 pixels wide in a font 13 high,
// asking for 200 x 50 gives 40 x 13. Empty text gets width 0 but keeps the font's height.
void TLabel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (FAutoSize) {
        AWidth = Shown(Widget())->TextWidth();
        AHeight = QFontMetrics(Widget()->font()).height();
    }
    // The same place and size again changes nothing on screen.
    if (ALeft == Left() && ATop == Top() && AWidth == Width() && AHeight == Height()) return;
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

const TClassInfo& TLabel::StaticClass() {
    static const TClassInfo kInfo = TClassBuilder<TLabel>("TLabel", &TControl::StaticClass())
                                        .Creatable()
                                        .Prop("Caption", &TLabel::Caption, &TLabel::SetCaption)
                                        .Prop("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize, {.Default = true})
                                        .Build();
    return kInfo;
}

}  // namespace scrollview
