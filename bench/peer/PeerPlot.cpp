// SPDX-License-Identifier: MIT
#include "PeerPlot.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace peer {

namespace {

// What differs between the two graphs: the texts and the figure taken from a point. Decades and
// DrawPanel reach the figure only through Value, so the scale and the dots use the same number.
struct TPanel {
    QString Title;
    QString Axis;
    std::function<double(const TPlotPoint&)> Value;
};

// Powers of ten that hold every positive value.
std::pair<double, double> Decades(const std::vector<TPlotLine>& Lines, const TPanel& Panel) {
    // Starting from the infinities lets the first usable value replace both; if low is still
    // infinite afterwards, there was none.
    double low = INFINITY, high = -INFINITY;
    auto take = [&](const TPlotPoint& Point) {
        const double v = Panel.Value(Point);
        // Zero, negative and non-finite values have no place on a log scale. DrawPanel skips the
        // same ones.
        if (std::isfinite(v) && v > 0) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    };
    for (const TPlotLine& line : Lines) {
        for (const TPlotPoint& p : line.Points) take(p);
        // The open square shares the axis, so its value has to widen the range as well.
        if (line.HaveOneMs) take(line.OneMs);
    }
    if (!std::isfinite(low)) return {0, 1};
    const double bottom = std::floor(std::log10(low));
    // The range spans at least one decade, because yAt divides by top - bottom. Values from 3 to
    // 250 give 0 to 3; a lone 100 would give 2 to 2 and is widened to 2 to 3.
    return {bottom, std::max(bottom + 1, std::ceil(std::log10(high)))};
}

QString PowerLabel(int Exponent) {
    // Exponents 0 to 5 read as 1 to 100000, others as 1e-2 or 1e6.
    if (Exponent >= 0 && Exponent <= 5) return QString::number(std::pow(10.0, Exponent), 'f', 0);
    return QString("1e%1").arg(Exponent);
}

void DrawPanel(QPainter& Painter, QRect Area, const TPanel& Panel, const std::vector<TPlotLine>& Lines) {
    // The margins hold the title above, the power labels and the turned axis title on the left,
    // and the counts with their caption below.
    const QRect plot = Area.adjusted(90, 40, -30, -60);
    const std::pair<double, double> decades = Decades(Lines, Panel);
    const double bottom = decades.first, top = decades.second;
    constexpr double kMaxExponent = 5;  // 100,000 timers
    // One timer sits on the left edge, 1000 at three fifths of the width. Count must be positive.
    auto xAt = [&](double Count) { return plot.left() + std::log10(Count) / kMaxExponent * plot.width(); };
    // Pixel rows grow downwards, hence the subtraction. On a range of 0 to 3 the value 10 lies a
    // third of the way up.
    auto yAt = [&](double V) { return plot.bottom() - (std::log10(V) - bottom) / (top - bottom) * plot.height(); };
    const QFontMetrics metrics = Painter.fontMetrics();
    const QPen grid(QColor(225, 225, 225), 1);
    const QPen axis(Qt::black, 1);

    QFont bold = Painter.font();
    bold.setBold(true);
    Painter.save();
    Painter.setFont(bold);
    Painter.setPen(axis);
    Painter.drawText(QRect(plot.left(), Area.top() + 10, plot.width(), metrics.height()), Qt::AlignLeft, Panel.Title);
    Painter.restore();

    for (int e = 0; e <= int(kMaxExponent); ++e) {
        const double x = xAt(std::pow(10.0, e));
        Painter.setPen(grid);
        Painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        Painter.setPen(axis);
        Painter.drawText(QRectF(x - 50, plot.bottom() + 6, 100, metrics.height()), Qt::AlignHCenter, PowerLabel(e));
    }
    Painter.drawText(QRectF(plot.left(), plot.bottom() + 10 + metrics.height(), plot.width(), metrics.height() + 4),
                     Qt::AlignHCenter, "timers (log scale)");
    // Decades returns whole numbers, so the casts lose nothing and the first and last grid lines
    // fall on the plot's edges.
    for (int e = int(bottom); e <= int(top); ++e) {
        const double y = yAt(std::pow(10.0, e));
        Painter.setPen(grid);
        Painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        Painter.setPen(axis);
        Painter.drawText(QRectF(plot.left() - 70, y - metrics.height() / 2.0, 62, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, PowerLabel(e));
    }
    Painter.save();
    // The origin moves to the middle of the left margin before the turn, so the text box can be
    // centred on it. After the turn the box's width runs along the plot's height.
    Painter.translate(Area.left() + 16, plot.center().y());
    Painter.rotate(-90);
    Painter.drawText(QRectF(-plot.height() / 2.0, -metrics.height() / 2.0 - 2, plot.height(), metrics.height() + 4),
                     Qt::AlignCenter, Panel.Axis);
    Painter.restore();
    Painter.setPen(axis);
    Painter.setBrush(Qt::NoBrush);
    // Drawn after the grid so that the black frame covers the pale lines at its edges.
    Painter.drawRect(plot);

    Painter.save();
    // The 6 extra pixels keep dots and squares on the frame whole, such as those at one timer,
    // which are centred on the left edge.
    Painter.setClipRect(plot.adjusted(-6, -6, 6, 6));
    for (const TPlotLine& line : Lines) {
        const QColor color = QColor::fromRgb(line.Rgb);
        Painter.setPen(QPen(color, 2));
        // The previous point if it could be drawn, otherwise null. A skipped point thus leaves a
        // gap: with a rate of 0 at 1000 timers, the dots at 1 and 10,000 are not joined.
        const TPlotPoint* last = nullptr;
        for (const TPlotPoint& p : line.Points) {
            const double v = Panel.Value(p);
            if (!(std::isfinite(v) && v > 0)) {
                last = nullptr;
                continue;
            }
            const QPointF at(xAt(p.Count), yAt(v));
            if (last) Painter.drawLine(QPointF(xAt(last->Count), yAt(Panel.Value(*last))), at);
            Painter.setBrush(color);
            Painter.drawEllipse(at, 3.5, 3.5);
            // Without a brush again, the square below stays open.
            Painter.setBrush(Qt::NoBrush);
            last = &p;
        }
        if (line.HaveOneMs) {
            const double v = Panel.Value(line.OneMs);
            // Placed at one timer whatever its Count says, and not joined to the line, as its
            // period differs from that of the dots.
            if (std::isfinite(v) && v > 0) Painter.drawRect(QRectF(xAt(1) - 4, yAt(v) - 4, 8, 8));
        }
    }
    Painter.restore();
}

}  // namespace

bool DrawPeerPlot(const std::string& Path, const std::string& Title, const std::vector<TPlotLine>& Lines) {
    // Drawing text needs a QGuiApplication, and a process may have only one, so a caller's own is
    // used if it exists. Declared first, this one outlives the image and the painter.
    std::unique_ptr<QGuiApplication> app;
    if (!QGuiApplication::instance()) {
        // Must be set before the application is constructed, which is when Qt picks its platform.
        // "offscreen" works without a display, and a value already in the environment is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to argc and argv, so they have to last as long as it
        // does; static storage ensures that.
        static int argc = 1;
        static char name[] = "peer_bench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    constexpr int kWidth = 1000, kPanel = 460, kHeader = 105;
    QImage image(kWidth, kHeader + 2 * kPanel, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before save.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(QFont("DejaVu Sans", 10));
        const QFontMetrics metrics = painter.fontMetrics();
        QFont bold = painter.font();
        bold.setBold(true);
        painter.save();
        painter.setFont(bold);
        painter.drawText(QRect(20, 10, kWidth - 40, metrics.height()), Qt::AlignLeft, QString::fromStdString(Title));
        painter.restore();
        const char* notes[] = {
            "dots: period 10 ms at 1 and 1000 timers, 100 ms at 10,000, 1 s at 100,000; open square: one timer of 1 ms",
            "no dot: not measured, or a rate of 0 (a thread that never blocked)"};
        for (int i = 0; i < 2; ++i)
            painter.drawText(QRect(20, 10 + (i + 1) * metrics.height(), kWidth - 40, metrics.height()), Qt::AlignLeft,
                             notes[i]);
        // Legend: a swatch and a name per timer, in rows.
        int x = 20, y = 20 + 3 * metrics.height() + 8;
        for (const TPlotLine& line : Lines) {
            const QString name = QString::fromStdString(line.Name);
            // 26 pixels of swatch, a gap of 6, the name, and room before the next entry. An entry
            // that would cross the right margin starts a new row.
            const int width = 36 + metrics.horizontalAdvance(name) + 24;
            if (x + width > kWidth - 20) {
                x = 20;
                y += metrics.height() + 6;
            }
            painter.setPen(QPen(QColor::fromRgb(line.Rgb), 2));
            painter.drawLine(x, y, x + 26, y);
            painter.setPen(Qt::black);
            // y is the middle of the row, where the swatch runs, so the text box starts half a
            // line above it.
            painter.drawText(QRect(x + 32, y - metrics.height() / 2, width, metrics.height()), Qt::AlignVCenter, name);
            x += width;
        }
        const std::vector<TPanel> panels = {
            {"CPU per second of the whole process", "CPU ms per s (log scale)",
             [](const TPlotPoint& P) { return P.CpuMsPerS; }},
            {"Wake-ups per second of the ticking thread (its voluntary context switches)", "wake-ups per s (log scale)",
             [](const TPlotPoint& P) { return P.WakeupsPerS; }}};
        // The panels are stacked below the header, with their tops at 105 and 565.
        for (size_t i = 0; i < panels.size(); ++i)
            DrawPanel(painter, QRect(0, kHeader + int(i) * kPanel, kWidth, kPanel), panels[i], Lines);
    }
    // The file format follows from the path's suffix. False means the image could not be written.
    return image.save(QString::fromStdString(Path));
}

}  // namespace peer
