#include "console/qt/status_chart.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace tarvolink::console {

namespace {

QChart* smallChart()
{
    auto* chart = new QChart;
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    chart->legend()->setAlignment(Qt::AlignTop);
    QFont font = chart->legend()->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    chart->legend()->setFont(font);
    return chart;
}

QDateTimeAxis* timeAxis(QChart* chart)
{
    auto* axis = new QDateTimeAxis;
    axis->setTickCount(4);
    QFont font = axis->labelsFont();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    axis->setLabelsFont(font);
    chart->addAxis(axis, Qt::AlignBottom);
    return axis;
}

QValueAxis* valueAxis(QChart* chart, const QString& title, Qt::Alignment side)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setLabelFormat("%.0f");
    axis->setTickCount(3);
    QFont font = axis->labelsFont();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    axis->setLabelsFont(font);
    axis->setTitleFont(font);
    chart->addAxis(axis, side);
    return axis;
}

QLineSeries* addSeries(QChart* chart, const QString& name, const QColor& colour, QAbstractAxis* x, QAbstractAxis* y)
{
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(colour);
    pen.setWidthF(1.5);
    series->setPen(pen);
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    return series;
}

// Whole steps around [low, high] with a little room.
void fitAxis(QValueAxis* axis, bool any, double low, double high, double floorLow, double floorHigh, double step)
{
    if (!any) {
        low = floorLow;
        high = floorHigh;
    }
    low = std::min(low, floorLow);
    high = std::max(high, floorHigh);
    axis->setRange(std::floor(low / step) * step, std::ceil(high / step) * step);
}

}  // namespace

StatusChart::StatusChart(QWidget* parent, size_t capacity) : QWidget(parent), history_(capacity)
{
    // The charts themselves are made when first shown: the Status tab is not
    // the first one, and the program starts sooner without them.
    setMinimumHeight(2 * kChartMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void StatusChart::buildCharts()
{
    QChart* volts = smallChart();
    voltsTime_ = timeAxis(volts);
    voltsAxis_ = valueAxis(volts, "V", Qt::AlignLeft);
    series_[int(StatusSeries::Supply)] = addSeries(volts, "Supply", QColor(0x1f, 0x77, 0xb4), voltsTime_, voltsAxis_);
    series_[int(StatusSeries::Battery)] = addSeries(volts, "Battery", QColor(0xd6, 0x27, 0x28), voltsTime_, voltsAxis_);

    QChart* signal = smallChart();
    signalTime_ = timeAxis(signal);
    signalAxis_ = valueAxis(signal, "dBm", Qt::AlignLeft);
    speedAxis_ = valueAxis(signal, "km/h", Qt::AlignRight);
    series_[int(StatusSeries::Signal)] =
        addSeries(signal, "GSM signal", QColor(0x2c, 0xa0, 0x2c), signalTime_, signalAxis_);
    series_[int(StatusSeries::Speed)] = addSeries(signal, "Speed", QColor(0x94, 0x67, 0xbd), signalTime_, speedAxis_);

    voltsView_ = new QChartView(volts, this);
    signalView_ = new QChartView(signal, this);
    for (QChartView* view : {voltsView_, signalView_}) {
        view->setRenderHint(QPainter::Antialiasing, true);
        view->setMinimumHeight(kChartMinimumHeight);
        static_cast<QVBoxLayout*>(layout())->addWidget(view, 1);
    }
}

void StatusChart::addSample(int64_t timeMs, const StatusSample& values)
{
    history_.add(timeMs, values);
    if (isVisible())
        redraw();
    else
        stale_ = true;
}

void StatusChart::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (voltsView_ == nullptr) {
        buildCharts();
        stale_ = true;
    }
    if (stale_)
        redraw();
}

qsizetype StatusChart::drawnPoints(StatusSeries which) const
{
    return series_[int(which)] != nullptr ? series_[int(which)]->count() : 0;
}

void StatusChart::redraw()
{
    if (voltsView_ == nullptr)
        return;
    stale_ = false;
    for (int i = 0; i < kStatusSeriesCount; ++i) {
        const auto points = history_.series(StatusSeries(i), kMaxDrawnPoints);
        QList<QPointF> drawn;
        drawn.reserve(static_cast<qsizetype>(points.size()));
        for (const ChartPoint& p : points)
            drawn.append(QPointF(static_cast<double>(p.timeMs), p.value));
        series_[i]->replace(drawn);
    }

    // From the first report to the last, at least half a minute wide; seconds
    // on the labels while the session is short.
    const qint64 now =
        history_.size() > 0 ? history_.at(history_.size() - 1).timeMs : QDateTime::currentMSecsSinceEpoch();
    const qint64 first = history_.size() > 0 ? history_.at(0).timeMs : now;
    const qint64 start = std::min(first, now - kMinimumSpanMs);
    const QString format = now - start <= 10 * 60'000 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm");
    for (QDateTimeAxis* axis : {voltsTime_, signalTime_}) {
        axis->setFormat(format);
        axis->setRange(QDateTime::fromMSecsSinceEpoch(start), QDateTime::fromMSecsSinceEpoch(now));
    }

    double low = 0;
    double high = 0;
    double batteryLow = 0;
    double batteryHigh = 0;
    const bool supply = history_.range(StatusSeries::Supply, low, high);
    const bool battery = history_.range(StatusSeries::Battery, batteryLow, batteryHigh);
    if (battery) {
        low = supply ? std::min(low, batteryLow) : batteryLow;
        high = supply ? std::max(high, batteryHigh) : batteryHigh;
    }
    fitAxis(voltsAxis_, supply || battery, low, high, 0, 5, 5);
    const bool signal = history_.range(StatusSeries::Signal, low, high);
    fitAxis(signalAxis_, signal, low, high, -110, -50, 10);
    const bool speed = history_.range(StatusSeries::Speed, low, high);
    fitAxis(speedAxis_, speed, low, high, 0, 60, 20);
}

}  // namespace tarvolink::console
