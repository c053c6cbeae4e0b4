/*
 * UnitChooser feeds each listing, timed or immediate, into UnitChooserState and user picks into
 * its choose; display then pins the state's unit in the transport when the pin changed, rebuilds
 * the items only when the entries differ, shows or hides itself and emits changed on any visible
 * difference.
 */
#include "devicelink/qt/unit_chooser.h"

#include <QSignalBlocker>
#include <QTimer>

#include "devicelink/core/pinned_transport.h"

namespace tarvolink::link {

UnitChooser::UnitChooser(Listing listing, PinnedTransport& transport, QWidget* parent)
    : QComboBox(parent), listing_(std::move(listing)), transport_(transport), timer_(new QTimer(this))
{
    setObjectName("cbUnit");
    setToolTip("The unit this window talks to");
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    hide();
    // Programmatic changes in display are signal-blocked, so only the user's selections reach
    // userChose.
    connect(this, &QComboBox::currentIndexChanged, this, &UnitChooser::userChose);
    timer_->setObjectName("tmrUnitList");
    timer_->setInterval(kListIntervalMs);
    connect(timer_, &QTimer::timeout, this, &UnitChooser::refresh);
    timer_->start();
    // The first listing runs synchronously, so a unit is pinned before the link can start.
    refresh();
}

void UnitChooser::refresh()
{
    display(state_.update(listing_()));
}

void UnitChooser::userChose(int index)
{
    // Index -1 (list emptied) is no choice and is ignored.
    if (index >= 0)
        display(state_.choose(static_cast<size_t>(index)));
}

void UnitChooser::display(UnitChooserState::Pin change)
{
    if (change == UnitChooserState::Pin::Changed)
        transport_.pin(state_.pin());
    const std::vector<UnitChooserState::Entry> entries = state_.entries();
    const int current = state_.current() ? static_cast<int>(*state_.current()) : -1;
    const bool wasShown = !isHidden();
    // Rebuilding only on a real difference keeps a one-second refresh from clearing and refilling
    // an unchanged list.
    const bool different = entries != shownEntries_ || current != currentIndex();
    if (different) {
        const QSignalBlocker quiet(this);  // the user's choices only
        if (entries != shownEntries_) {
            clear();
            for (const UnitChooserState::Entry& entry : entries)
                addItem(QString::fromStdString(entry.text));
            shownEntries_ = entries;
        }
        setCurrentIndex(current);
    }
    setVisible(state_.shown());
    // Also emits for a pin change alone or a change of visibility, even when the items stayed the
    // same.
    if (different || change == UnitChooserState::Pin::Changed || wasShown != state_.shown())
        emit changed();
}

}  // namespace tarvolink::link
