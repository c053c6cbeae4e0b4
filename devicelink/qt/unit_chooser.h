#pragma once
// UnitChooser: the drop-down a window shows while several units are plugged
// in ("cbUnit"). It lists the units every kListIntervalMs through the listing
// it is given, shows UnitChooserState's entries (hidden while there is no
// choice to make) and pins the chosen unit in the link's PinnedTransport, so
// the link opens that unit and waits for it while it is unplugged. Listing
// does not touch the open unit; the pin is the only thing it changes.

#include <QComboBox>

#include <functional>
#include <vector>

#include "devicelink/core/unit_choice.h"
#include "devicelink/core/unit_list.h"

class QTimer;

namespace tarvolink::link {

class PinnedTransport;

class UnitChooser : public QComboBox {
    Q_OBJECT
public:
    using Listing = std::function<std::vector<PresentUnit>()>;
    static constexpr int kListIntervalMs = 1000;

    // Lists the units once at once (pinning the first unit before the link
    // starts), then every kListIntervalMs.
    UnitChooser(Listing listing, PinnedTransport& transport, QWidget* parent = nullptr);

    // Lists the units now and shows and pins what follows.
    void refresh();
    const UnitChooserState& state() const { return state_; }

signals:
    // The entries, the title's name or whether the chooser is shown changed.
    void changed();

private:
    void display(UnitChooserState::Pin change);
    void userChose(int index);

    Listing listing_;
    PinnedTransport& transport_;
    UnitChooserState state_;
    std::vector<UnitChooserState::Entry> shownEntries_;
    QTimer* timer_ = nullptr;
};

}  // namespace tarvolink::link
