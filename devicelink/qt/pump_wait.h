#pragma once
// Waiting on the GUI thread without freezing it: every wait keeps handling
// window events, and with them the reader thread's hand-offs, and sleeps in
// the event dispatcher instead of polling.

#include <functional>
#include <string_view>

#include "devicelink/core/link_port.h"

namespace tarvolink::link {

// Handles events until `ms` milliseconds have passed; 0 or less returns at once.
void pumpWait(int ms);

// Like pumpWait, but returns early, right after the event that made `done`
// true. Returns whether `done` became true.
bool pumpWaitUntil(int ms, const std::function<bool()>& done);

// The acknowledged send of the programs (sendAcknowledged) with a cancel
// test of their own: `cancel` is asked at every look at the flags, as Cancel
// is. Do not call it from inside a line handler: the reader waits for that
// handler to return, so no answer can arrive before the limit.
[[nodiscard]] AckWait sendAndWait(LinkPort& port, std::string_view line, int attempts, int stepMs = 10,
                                  const std::function<bool()>& cancel = {});

}  // namespace tarvolink::link
