#pragma once
// What a fleet run (--unit all) shows: while the workers run, a progress line
// per unit on standard error (a block rewritten in place on a terminal, plain
// lines otherwise); after them, per unit its messages and a result line, then
// a summary; for status --json the units' objects as one JSON array. Plain
// C++: the fleet run feeds it events and writes out the text it returns.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/core/usb_transport.h"

namespace tarvolink::link {

// The progress block, one line per unit. On a terminal it is drawn once and a
// line rewritten in place (the cursor moved up to it and back below the
// block); otherwise a line "<unit> <state>" is written when a unit's state
// changes, a transfer's percentage only at each tenth.
class FleetBoard {
public:
    FleetBoard(std::vector<std::string> labels, bool terminal);

    // The block as first drawn, every unit "waiting"; empty when not on a terminal.
    std::string start();
    // Unit `index` now in `state` ("ok", "failed: busy"); the text to write,
    // empty when nothing shows a change.
    std::string show(size_t index, std::string_view state);
    // Unit `index`'s transfer `what` ("upgrading") at `done` of `total` bytes.
    std::string progress(size_t index, std::string_view what, int64_t done, int64_t total);

private:
    std::string line(size_t index) const;

    struct Row {
        std::string label;
        std::string state;
    };
    std::vector<Row> rows_;
    size_t width_ = 0;
    bool terminal_;
};

// What is known about a unit's run once its command returned.
struct UnitFacts {
    int exitCode = 0;
    bool interrupted = false;                // SIGINT/SIGTERM cancelled it
    bool listed = true;                      // the unit was still on the bus afterwards
    OpenCheck access = OpenCheck::Openable;  // what an open of it would meet
    std::vector<std::string> messages;       // the command's messages, in order
};

// "ok", or "failed: " and the reason in a few words: "unit unplugged",
// "busy", "no permission to open", "refused AT+SOURCE", "no answer to ATI",
// else the last message.
std::string unitOutcome(const UnitFacts& facts);

struct UnitResult {
    std::string label;
    std::string outcome;  // unitOutcome
    double seconds = 0;
    bool ok() const { return outcome == "ok"; }
};

// One line per unit, its columns aligned: "358811047623914  ok  2.4 s".
std::string resultLines(const std::vector<UnitResult>& results);
// "3 units: 2 ok, 1 failed".
std::string fleetSummary(const std::vector<UnitResult>& results);

// A unit's messages for standard error, each line "tarvolink-link: <unit>: <text>".
std::string unitMessages(std::string_view label, const std::vector<std::string>& messages);

// status --json of several units: one array of objects, each led by "unit"
// and "outcome", followed by the members of the object the unit's status
// printed (`objects[i]`, "{...}", empty when it printed none).
std::string fleetJson(const std::vector<UnitResult>& results, const std::vector<std::string>& objects);

}  // namespace tarvolink::link
