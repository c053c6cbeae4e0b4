#pragma once
// Several virtual units on one bus behind a window's link, as the programs
// build it: one DeviceLink over a PinnedTransport, and the listing the unit
// chooser is given. Shared by the window tests of both programs.

#include <QComboBox>
#include <QElapsedTimer>
#include <QStringList>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/core/pinned_transport.h"
#include "devicelink/qt/device_link.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/qt/unit_chooser.h"
#include "devicelink/virtualunit/virtual_units.h"

namespace tarvolink::link::testing {

// The chooser's entries as shown.
inline QStringList entries(const QComboBox& box)
{
    QStringList texts;
    for (int k = 0; k < box.count(); ++k)
        texts << box.itemText(k);
    return texts;
}

class SeveralUnits {
public:
    // `options` as --virtual-unit takes them ("count=3"); short reader turns.
    explicit SeveralUnits(std::string_view options)
    {
        std::string error;
        if (VirtualUnits::fromOptions(options, units, error) != VirtualUnits::Made::Made)
            qFatal("virtual units: %s", error.c_str());
        auto bus = std::make_unique<PinnedTransport>(units->busTransport());
        pinned = bus.get();
        link = std::make_unique<DeviceLink>(std::move(bus), CommsTiming{20, 300, 50});
        QObject::connect(link.get(), &DeviceLink::lineReceived,
                         [this](std::string_view line) { received << QString::fromStdString(std::string(line)); });
    }

    UnitChooser::Listing listing()
    {
        return [this] { return units->present(); };
    }
    QString deviceId(size_t k)
    {
        return QString::fromStdString(units->unit(k).inspect([](const UnitModel& m) { return m.deviceId(); }));
    }
    size_t linesTaken(size_t k) { return units->unit(k).receivedLines().size(); }

    // Asks "ATI" (again every 300 ms, while connected) until a reply names
    // unit `k`'s device ID.
    bool answersAs(size_t k, int waitMs = 5000)
    {
        const QString idLine = "+INFO:ID:" + deviceId(k);
        received.clear();
        QElapsedTimer asked;
        return pumpWaitUntil(waitMs, [&] {
            if (link->isConnected() && (!asked.isValid() || asked.elapsed() > 300)) {
                (void)link->send("ATI");
                asked.start();
            }
            return received.contains(idLine);
        });
    }

    std::unique_ptr<VirtualUnits> units;
    PinnedTransport* pinned = nullptr;  // the link's transport
    std::unique_ptr<DeviceLink> link;
    QStringList received;  // the link's lines since the last answersAs
};

}  // namespace tarvolink::link::testing
