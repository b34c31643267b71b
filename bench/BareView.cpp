// SPDX-License-Identifier: MIT
#include "BareView.h"

#include <QPaintEvent>
#include <QPainter>

TBareView::TBareView(QImage picture, QWidget* parent)
    : QWidget(parent), picture_(picture.convertToFormat(QImage::Format_RGB32)) {
    setFixedSize(kWidth, kHeight);
    // Every paint covers the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TBareView::Advance() {
    left_ = left_ < picture_.width() - kWidth ? left_ + 1 : 0;
    update();
}

void TBareView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), picture_, event->rect().translated(left_, 0));
}
