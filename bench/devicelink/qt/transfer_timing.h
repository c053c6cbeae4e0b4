#pragma once
// For the transfer benchmarks: a program's link on the virtual unit with its
// reader thread running, a clock on the lines as they reach the GUI thread,
// and the longest gap between two turns of the event loop (how long the
// window could not repaint or take a click).

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <string>
#include <string_view>

#include "bench/common/bench_app.h"
#include "devicelink/core/connection_record.h"
#include "devicelink/core/receive_buffer.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/qt/usb_comms.h"
#include "devicelink/virtualunit/virtual_unit.h"

namespace tarvolink::bench {

struct VirtualUnitProgram {
    VirtualUnitProgram() : usb(unit, buffer), comms(usb, buffer, timingHooks(), link::CommsTiming{10, 2000, 2000})
    {
        benchApplication();
        usb.setEcho([this](std::string_view echoed) {
            lastSent.assign(echoed.substr(2));  // after the "->"
            if (startAt < 0 && !startPrefix.empty() && lastSent.starts_with(startPrefix))
                startAt = clock.nsecsElapsed();
        });
        comms.start();
        connected = link::pumpWaitUntil(5000, [this] { return usb.isConnected() != 0; });
    }
    ~VirtualUnitProgram() { comms.stop(); }

    link::ReaderHooks timingHooks()
    {
        link::ReaderHooks hooks;
        hooks.showMessage = link::showMessageBox;
        hooks.appendTerminal = [this](std::string_view) {
            if (!awaitedPrefix.empty() && !lineSeen && lastSent.starts_with(awaitedPrefix)) {
                lineSeen = true;
                lineAt = clock.nsecsElapsed();
            }
        };
        return hooks;
    }

    // Times from the first line sent starting `start` to the first line
    // received after a line starting `end` went out.
    void measure(std::string start, std::string end)
    {
        startPrefix = std::move(start);
        awaitedPrefix = std::move(end);
        startAt = -1;
        lineSeen = false;
        clock.start();
    }
    double measuredMs() const { return lineSeen && startAt >= 0 ? static_cast<double>(lineAt - startAt) / 1e6 : -1; }

    link::VirtualUnit unit;
    link::ReceiveBuffer buffer;
    link::TfrmUSB usb;
    link::USBcomms comms;
    bool connected = false;

    QElapsedTimer clock;
    std::string lastSent;
    std::string startPrefix;
    qint64 startAt = -1;
    std::string awaitedPrefix;
    bool lineSeen = false;
    qint64 lineAt = 0;
};

// The longest time between two ticks of a 1 ms timer while it runs.
class EventLoopGaps {
public:
    EventLoopGaps()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0)
                maxGapNs_ = std::max(maxGapNs_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start(1);
    }
    double maxGapMs() const { return static_cast<double>(maxGapNs_) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 maxGapNs_ = 0;
};

}  // namespace tarvolink::bench
