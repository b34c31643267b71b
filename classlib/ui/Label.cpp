// SPDX-License-Identifier: MIT
#include <scrollview/Label.h>

#include <QFontMetrics>
#include <QLabel>

#include <scrollview/ClassInfo.h>
#include <scrollview/MainThread.h>

TLabel::TLabel(TComponent* owner) : TControl(owner) {
    AttachWidget(new QLabel);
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
    static_cast<QLabel*>(Widget())->setText(QString::fromStdString(text));
    if (autoSize_) SetBounds(Left(), Top(), Width(), Height());
}

void TLabel::SetAutoSize(bool value) {
    autoSize_ = value;
    if (value) SetBounds(Left(), Top(), Width(), Height());
}

void TLabel::SetBounds(int left, int top, int width, int height) {
    if (autoSize_) {
        const QFontMetrics metrics(Widget()->font());
        width = metrics.horizontalAdvance(static_cast<QLabel*>(Widget())->text());
        height = metrics.height();
    }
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
