// SPDX-License-Identifier: MIT
#include "BareView.h"

#include <QLabel>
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

namespace {
QString LabelText(int left) {
    return QStringLiteral("SourceRect.Left = %1").arg(left);
}
}  // namespace

TBareWindow::TBareWindow(QImage picture, bool withLabel) : view_(new TBareView(std::move(picture), this)) {
    setWindowTitle(kTitle);
    // Where and how large the program's form puts its window and controls.
    setGeometry(455, 127, 894, 501);
    view_->move(36, 16);
    if (withLabel) {
        label_ = new QLabel(LabelText(0), this);
        label_->move(388, 408);
        label_->adjustSize();
    }
}

void TBareWindow::Advance() {
    view_->Advance();
    ++ticks_;
    if (label_) {
        label_->setText(LabelText(view_->Left()));
        label_->adjustSize();
    }
}
