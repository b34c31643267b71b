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

// Shows one line of text. The text is laid out once when it changes and
// painted from the glyphs kept since, so a caption rewritten every tick costs
// one layout and one draw of its own rectangle.
class TLabelWidget : public QWidget {
public:
    explicit TLabelWidget(TLabel* label) : label_(label) {}

    const QString& Text() const { return text_; }
    int TextWidth() const { return textWidth_; }
    void SetText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        Layout();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        for (const QGlyphRun& run : glyphs_) painter.drawGlyphRun(QPointF(0, 0), run);
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) {
            Layout();
            label_->FitText();
        }
        QWidget::changeEvent(event);
    }

private:
    void Layout() {
        QTextLayout layout(text_, font());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        textWidth_ = line.isValid() ? qRound(line.naturalTextWidth()) : 0;
        glyphs_ = layout.glyphRuns();
    }

    TLabel* label_;
    QString text_;
    int textWidth_ = 0;
    QList<QGlyphRun> glyphs_;
};

namespace {
TLabelWidget* Shown(QWidget* widget) {
    return static_cast<TLabelWidget*>(widget);
}
}  // namespace

TLabel::TLabel(TComponent* owner) : TControl(owner) {
    AttachWidget(new TLabelWidget(this));
}

std::string TLabel::ShownText() const {
    return Shown(Widget())->Text().toStdString();
}

void TLabel::ApplyCaption() {
    if (IsMainThread())
        ShowText(Caption());
    else
        HandOver();
}

void TLabel::ApplyHandOver() {
    ShowText(Caption());
}

void TLabel::ShowText(const std::string& text) {
    Shown(Widget())->SetText(QString::fromStdString(text));
    FitText();
}

void TLabel::FitText() {
    if (autoSize_) SetBounds(Left(), Top(), Width(), Height());
}

void TLabel::SetAutoSize(bool value) {
    autoSize_ = value;
    FitText();
}

void TLabel::SetBounds(int left, int top, int width, int height) {
    if (autoSize_) {
        width = Shown(Widget())->TextWidth();
        height = QFontMetrics(Widget()->font()).height();
    }
    // The same place and size again changes nothing on screen.
    if (left == Left() && top == Top() && width == Width() && height == Height()) return;
    TControl::SetBounds(left, top, width, height);
}

const TClassInfo& TLabel::StaticClass() {
    static const TClassInfo info = TClassBuilder<TLabel>("TLabel", &TControl::StaticClass())
                                       .Creatable()
                                       .Prop("Caption", &TLabel::Caption, &TLabel::SetCaption)
                                       .Prop("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize, {.Default = true})
                                       .Build();
    return info;
}
