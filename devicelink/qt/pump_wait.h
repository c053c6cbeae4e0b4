#pragma once
// Waiting on the GUI thread without freezing it: every wait keeps handling
// window events, and with them the reader thread's hand-offs, and sleeps in
// the event dispatcher instead of polling.

#include <functional>
#include <string_view>

namespace tarvolink::link {

class TfrmUSB;
class USBcomms;

// Handles events until `ms` milliseconds have passed; 0 or less returns at once.
void pumpWait(int ms);

// Like pumpWait, but returns early, right after the event that made `done`
// true. Returns whether `done` became true.
bool pumpWaitUntil(int ms, const std::function<bool()>& done);

enum class AckResult { Ok, Error, NoAnswer, Cancelled, Disconnected };

// The acknowledged send: clears both flags, sends `line` and waits in steps of
// `stepMs` for "OK" or "ERROR". Before each step it looks at the flags and
// counts an attempt; the attempts-th attempt is the time-out, so at most
// attempts - 1 steps are waited (100 attempts of 10 ms: 99 waits, about one
// second). Between steps it gives up when `cancel` returns true or the unit
// is no longer connected. A flag is
// noticed as soon as the dispatch that raised it has run, not at the end of
// the step. A failed write is not reported by itself: the caller sees no
// answer, as with a unit that stays silent. Do not call it from inside a
// dispatch hook: the reader waits for that hook to return, so no answer can
// arrive before the limit.
[[nodiscard]] AckResult sendAndWait(USBcomms& comms, TfrmUSB& usb, std::string_view line, int attempts, int stepMs = 10,
                                    const std::function<bool()>& cancel = {});

const char* toString(AckResult result);

}  // namespace tarvolink::link
