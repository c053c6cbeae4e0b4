/*
 * Asks one unit for its device ID with a temporary connection record and receive buffer of its
 * own. The probe opens the first identity that succeeds, sends the info command and reads the
 * reply until an acknowledgement or a deadline. The deadline is set before opening, so opening
 * time counts against the time-out. A failed open is explained by listing the present units again.
 * A handle lost during the probe is reported as NoAnswer when a unit is still listed.
 */
#include "devicelink/core/device_id_probe.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "devicelink/core/command_words.h"
#include "devicelink/core/connection_record.h"
#include "devicelink/core/receive_buffer.h"
#include "devicelink/core/unit_list.h"

namespace tarvolink::link {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kIdReplyPrefix = "+INFO:ID:";
// Each read waits at most this long, so the deadline is looked at least every 50 ms.
constexpr int kReadStepMs = 50;
// An immediate read error would repeat at once; this pause keeps the loop from spinning.
constexpr auto kFailedReadPause = std::chrono::milliseconds(10);

// Why the listed unit could not be opened, asked after the open failed.
IdProbe whyNotOpened(UsbTransport& transport)
{
    const std::vector<PresentUnit> units = presentUnits(transport);
    if (units.empty())
        return IdProbe::NoUnit;
    // Only the first present unit's access is looked at; an open that failed although the unit
    // looked openable counts as CannotOpen.
    switch (units.front().access) {
    case OpenCheck::Busy:
        return IdProbe::Busy;
    case OpenCheck::NoPermission:
        return IdProbe::NoPermission;
    case OpenCheck::Openable:
    case OpenCheck::Failed:
        break;
    }
    return IdProbe::CannotOpen;
}

// Reads the reply to "ATI" until its acknowledgement or the deadline.
DeviceIdAnswer readIdReply(TfrmUSB& usb, ReceiveBuffer& buffer, Clock::time_point deadline)
{
    DeviceIdAnswer answer{IdProbe::NoAnswer, std::nullopt};
    auto line = std::make_unique<char[]>(ReceiveBuffer::kLineArea);
    while (Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Clamped to 1..50 ms: with 320 ms left the read waits 50; a remainder that truncates to 0
        // still reads for 1 ms.
        usb.readChunk(static_cast<int>(std::clamp<long long>(left, 1, kReadStepMs)));
        if (usb.handleLost())
            return {IdProbe::NoUnit, std::nullopt};
        if (usb.lastReadFailed())
            std::this_thread::sleep_for(kFailedReadPause);
        while (const int length = buffer.getLine(TfrmUSB::kReceiveChannel, line.get())) {
            const std::string_view text(line.get(), static_cast<size_t>(length));
            // A bare prefix with no ID is ignored, and a later ID line replaces an earlier one.
            if (text.starts_with(kIdReplyPrefix) && text.size() > kIdReplyPrefix.size())
                answer = {IdProbe::Read, std::string(text.substr(kIdReplyPrefix.size()))};
            else if (text == "OK" || text.starts_with("ERROR"))
                return answer;
        }
    }
    return answer;
}

}  // namespace

DeviceIdAnswer probeDeviceId(UsbTransport& transport, unsigned timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Declared before the record that holds a reference to it, so it outlives that record.
    auto buffer = std::make_unique<ReceiveBuffer>();
    TfrmUSB usb(transport, *buffer);
    // any_of stops at the first identity whose open succeeds; each openDevice first closes
    // anything still open.
    const bool opened = std::any_of(std::begin(kUnitIdentities), std::end(kUnitIdentities),
                                    [&](UnitIdentity id) { return usb.openDevice(id.vendorId, id.productId) == 1; });
    if (!opened)
        return {whyNotOpened(transport), std::nullopt};

    DeviceIdAnswer answer{IdProbe::NoAnswer, std::nullopt};
    // A failed send with the handle not lost leaves the outcome at NoAnswer.
    if (usb.sendLine(kUnitInfoCommand) == 1)
        answer = readIdReply(usb, *buffer, deadline);
    else if (usb.handleLost())
        answer.outcome = IdProbe::NoUnit;
    // Reached on every path after a successful open, so the unit is always left closed.
    usb.closeDevice();
    // A handle given up after failed reads is lost, but the unit still there.
    if (answer.outcome == IdProbe::NoUnit && !presentUnits(transport).empty())
        answer.outcome = IdProbe::NoAnswer;
    return answer;
}

}  // namespace tarvolink::link
