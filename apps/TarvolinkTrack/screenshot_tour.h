#pragma once
// --screenshot=FOLDER: once the unit has answered and a few status reports
// have come in, shows its trips, then writes one picture a tab
// (console-main.png, console-status.png, console-settings.png,
// console-trips.png, console-map.png) and ends the program.

#include <QString>

namespace tarvolink::console {

class TfrmMain;

// Starts the tour on the running event loop; the program exits with 0 when
// every picture was written, 1 otherwise.
void startScreenshotTour(TfrmMain& window, const QString& folder, int settleMs);

}  // namespace tarvolink::console
