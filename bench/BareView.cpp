// SPDX-License-Identifier: MIT
#include "BareView.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

TBareView::TBareView(QImage Picture, QWidget* Parent)
    : QWidget(Parent), FPicture(Picture.convertToFormat(QImage::Format_RGB32)) {
    setFixedSize(kWidth, kHeight);
    // Every paint covers the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TBareView::Advance() {
    FLeft = FLeft < FPicture.width() - kWidth ? FLeft + 1 : 0;
    update();
}

void TBareView::paintEvent(QPaintEvent* Event) {
    QPainter painter(this);
    painter.drawImage(Event->rect(), FPicture, Event->rect().translated(FLeft, 0));
}

namespace {
QString LabelText(int Left) {
    return QStringLiteral("SourceRect.Left = %1").arg(Left);
}
}  // namespace

TBareWindow::TBareWindow(QImage Picture, bool WithLabel) : FView(new TBareView(std::move(Picture), this)) {
    setWindowTitle(kTitle);
    // Where and how large the program's form puts its window and controls.
    setGeometry(455, 127, 894, 501);
    FView->move(36, 16);
    if (WithLabel) {
        FLabel = new QLabel(LabelText(0), this);
        FLabel->move(388, 408);
        FLabel->adjustSize();
    }
}

void TBareWindow::Advance() {
    FView->Advance();
    ++FTicks;
    if (FLabel) {
        FLabel->setText(LabelText(FView->Left()));
        FLabel->adjustSize();
    }
}
