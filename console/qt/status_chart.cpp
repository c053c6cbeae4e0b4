/*
 * Draws the session's status history as two stacked charts: supply and battery voltage on separate
 * left and right axes, and GSM signal with speed. addSample always stores the sample in the
 * bounded history but redraws only while the widget is visible; otherwise stale_ marks a redraw
 * that the next showEvent performs. The charts are built on first show. Each series is drawn as
 * one line per run of consecutive values, so gaps stay blank. runSeries makes extra lines when
 * first needed and never removes them; redraw empties the unused ones, then sets the time span and
 * fits each value axis with a minimum range.
 */
#include "console/qt/status_chart.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace tarvolink::console {

namespace {

// Both charts share this look: thin margins, square corners, and the legend on top at 85% of its
// default font size.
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
    // Four date ticks with labels at 80% size; addAxis hands the axis to the chart.
    auto* axis = new QDateTimeAxis;
    axis->setTickCount(4);
    QFont font = axis->labelsFont();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    axis->setLabelsFont(font);
    chart->addAxis(axis, Qt::AlignBottom);
    return axis;
}

// Three ticks; the default format shows no decimals, and the battery axis passes "%.1f" instead.
QValueAxis* valueAxis(QChart* chart, const QString& title, Qt::Alignment side, const char* format = "%.0f")
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setLabelFormat(format);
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
    // The series is added to the chart before its axes are attached, because attachAxis works only
    // on a series that is already in the chart.
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    return series;
}

// Whole steps around [low, high] with a little room.
void fitAxis(QValueAxis* axis, bool any, double low, double high, double floorLow, double floorHigh, double step)
{
    // With no data, only the floor range is used.
    if (!any) {
        low = floorLow;
        high = floorHigh;
    }
    // The axis always covers the floor range and widens only for data outside it. For example,
    // battery values 3.9–4.1 with floor 3.5–4.2 and step 0.5 give 3.5–4.2, which is rounded out to
    // 3.5–4.5.
    low = std::min(low, floorLow);
    high = std::max(high, floorHigh);
    // Both ends are rounded outward to whole multiples of step.
    axis->setRange(std::floor(low / step) * step, std::ceil(high / step) * step);
}

}  // namespace

// history_ takes the sample capacity. The minimum height reserves room for both charts before they
// exist.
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
    // The battery's few tenths of a volt would be a flat line on the supply's scale.
    batteryAxis_ = valueAxis(volts, "Battery V", Qt::AlignRight, "%.1f");
    // Each series starts as a one-line vector; this first line carries the legend name, and
    // runSeries copies it for later runs.
    runs_[int(StatusSeries::Supply)] = {addSeries(volts, "Supply", QColor(0x1f, 0x77, 0xb4), voltsTime_, voltsAxis_)};
    runs_[int(StatusSeries::Battery)] = {
        addSeries(volts, "Battery", QColor(0xd6, 0x27, 0x28), voltsTime_, batteryAxis_)};

    QChart* signal = smallChart();
    signalTime_ = timeAxis(signal);
    signalAxis_ = valueAxis(signal, "dBm", Qt::AlignLeft);
    speedAxis_ = valueAxis(signal, "km/h", Qt::AlignRight);
    runs_[int(StatusSeries::Signal)] = {
        addSeries(signal, "GSM signal", QColor(0x2c, 0xa0, 0x2c), signalTime_, signalAxis_)};
    runs_[int(StatusSeries::Speed)] = {addSeries(signal, "Speed", QColor(0x94, 0x67, 0xbd), signalTime_, speedAxis_)};

    voltsView_ = new QChartView(volts, this);
    signalView_ = new QChartView(signal, this);
    // Each view gets stretch 1, so the two charts split the height evenly. The cast holds because
    // the constructor installed a QVBoxLayout.
    for (QChartView* view : {voltsView_, signalView_}) {
        view->setRenderHint(QPainter::Antialiasing, true);
        view->setMinimumHeight(kChartMinimumHeight);
        static_cast<QVBoxLayout*>(layout())->addWidget(view, 1);
    }
}

void StatusChart::addSample(int64_t timeMs, const StatusSample& values)
{
    history_.add(timeMs, values);
    // A hidden chart only marks itself stale, so samples arriving in the background cost no
    // drawing.
    if (isVisible())
        redraw();
    else
        stale_ = true;
}

void StatusChart::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Building on first show also forces a redraw, so axes and lines appear even if no sample
    // marked the chart stale.
    if (voltsView_ == nullptr) {
        buildCharts();
        stale_ = true;
    }
    if (stale_)
        redraw();
}

qsizetype StatusChart::drawnPoints(StatusSeries which) const
{
    // The sum covers every run's line, including ones emptied by a later draw, which then hold
    // zero points.
    qsizetype points = 0;
    for (const QLineSeries* run : runs_[int(which)])
        points += run->count();
    return points;
}

int StatusChart::drawnRuns(StatusSeries which) const
{
    int runs = 0;
    for (const QLineSeries* run : runs_[int(which)])
        runs += run->count() > 0 ? 1 : 0;
    return runs;
}

// Precondition: buildCharts has run, since front() needs the series' first line. New lines copy
// its pen and axes, and their legend markers are hidden so the series keeps one legend entry.
QLineSeries* StatusChart::runSeries(int which, size_t index)
{
    std::vector<QLineSeries*>& runs = runs_[which];
    while (runs.size() <= index) {
        QLineSeries* first = runs.front();
        QChart* chart = first->chart();
        const QList<QAbstractAxis*> axes = first->attachedAxes();
        auto* run = new QLineSeries;
        run->setPen(first->pen());
        chart->addSeries(run);
        for (QAbstractAxis* axis : axes)
            run->attachAxis(axis);
        for (QLegendMarker* marker : chart->legend()->markers(run))
            marker->setVisible(false);
        runs.push_back(run);
    }
    return runs[index];
}

void StatusChart::redraw()
{
    // Nothing is drawn before the charts exist; stale_ is left as it is for showEvent.
    if (voltsView_ == nullptr)
        return;
    stale_ = false;
    for (int i = 0; i < kStatusSeriesCount; ++i) {
        // At most kMaxDrawnPoints per series come from the history.
        const auto points = history_.series(StatusSeries(i), kMaxDrawnPoints);
        // One line a run; lines left over from an earlier draw are emptied.
        std::vector<QList<QPointF>> runs(1);
        // Points before the first run mark go into the list made up front; each mark opens a new
        // list.
        for (const ChartPoint& p : points) {
            if (p.startsRun)
                runs.emplace_back();
            runs.back().append(QPointF(static_cast<double>(p.timeMs), p.value));
        }
        const size_t lines = std::max(runs.size(), runs_[i].size());
        for (size_t r = 0; r < lines; ++r) {
            QLineSeries* line = runSeries(i, r);
            const QList<QPointF> drawn = r < runs.size() ? runs[r] : QList<QPointF>();
            // A lone value between gaps has no line: show its point.
            line->setPointsVisible(drawn.size() == 1);
            line->replace(drawn);
        }
    }

    // From the first report to the last, at least half a minute wide; seconds
    // on the labels while the session is short.
    const qint64 now =
        history_.size() > 0 ? history_.at(history_.size() - 1).timeMs : QDateTime::currentMSecsSinceEpoch();
    const qint64 first = history_.size() > 0 ? history_.at(0).timeMs : now;
    // A report at t and one at t+10 s give start = t−20 s, so the axis spans 30 s.
    const qint64 start = std::min(first, now - kMinimumSpanMs);
    // Spans up to ten minutes show seconds on the labels.
    const QString format = now - start <= 10 * 60'000 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm");
    // Both time axes get the same range, so the two charts line up.
    for (QDateTimeAxis* axis : {voltsTime_, signalTime_}) {
        axis->setFormat(format);
        axis->setRange(QDateTime::fromMSecsSinceEpoch(start), QDateTime::fromMSecsSinceEpoch(now));
    }

    double low = 0;
    double high = 0;
    // When range reports no value, fitAxis overwrites low and high, so reusing the two variables
    // across series is harmless.
    const bool supply = history_.range(StatusSeries::Supply, low, high);
    fitAxis(voltsAxis_, supply, low, high, 0, 5, 5);
    const bool battery = history_.range(StatusSeries::Battery, low, high);
    fitAxis(batteryAxis_, battery, low, high, 3.5, 4.2, 0.5);
    const bool signal = history_.range(StatusSeries::Signal, low, high);
    fitAxis(signalAxis_, signal, low, high, -110, -50, 10);
    const bool speed = history_.range(StatusSeries::Speed, low, high);
    fitAxis(speedAxis_, speed, low, high, 0, 60, 20);
}

}  // namespace tarvolink::console
