#pragma once
// The Status tab's live chart: supply voltage and, on an axis of its own,
// battery voltage above, GSM signal and speed below, over the whole session.
// A stretch of reports without a value is left blank. Samples are kept in a
// bounded history; the plot is only redrawn while it can be seen.

#include <QWidget>

#include <vector>

#include "console/core/status_history.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace tarvolink::console {

class StatusChart : public QWidget {
    Q_OBJECT
public:
    // Points drawn per series at most; the history keeps every sample.
    static constexpr size_t kMaxDrawnPoints = 600;
    static constexpr int kChartMinimumHeight = 120;
    // The time axis is never narrower than this.
    static constexpr qint64 kMinimumSpanMs = 30'000;

    explicit StatusChart(QWidget* parent = nullptr, size_t capacity = StatusHistory::kDefaultCapacity);

    void addSample(int64_t timeMs, const StatusSample& values);
    const StatusHistory& history() const { return history_; }
    // Points currently drawn for a series (tests); 0 before first shown.
    qsizetype drawnPoints(StatusSeries which) const;
    // Separate lines a series is drawn as (tests): 1 without gaps.
    int drawnRuns(StatusSeries which) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildCharts();
    void redraw();
    // The series' line for run `index`, made on first need.
    QLineSeries* runSeries(int which, size_t index);

    StatusHistory history_;
    bool stale_ = false;
    QChartView* voltsView_ = nullptr;
    QChartView* signalView_ = nullptr;
    // Per series its runs; the first one carries the legend entry.
    std::vector<QLineSeries*> runs_[kStatusSeriesCount];
    QDateTimeAxis* voltsTime_ = nullptr;
    QDateTimeAxis* signalTime_ = nullptr;
    QValueAxis* voltsAxis_ = nullptr;
    QValueAxis* batteryAxis_ = nullptr;
    QValueAxis* signalAxis_ = nullptr;
    QValueAxis* speedAxis_ = nullptr;
};

}  // namespace tarvolink::console
