#pragma once
// Test helper: talks to a VirtualUnit (or any transport to one) through the raw
// transport calls, the way the connection record does, and collects whole
// reply lines.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/virtualunit/virtual_unit.h"

namespace tarvolink::link::testing {

class UnitWire {
public:
    explicit UnitWire(UsbTransport& unit) : unit_(unit) {}

    // Lists, opens, configures and claims the unit, as the connection record does.
    bool connect()
    {
        const auto devices = unit_.enumerate();
        if (devices.empty() || !unit_.open(devices.front()))
            return false;
        unit_.controlTransfer(0x21, 0x22, 1, 0, 1000);
        return unit_.setConfiguration(1) == 0 && unit_.claimInterface(0) == 0;
    }

    int write(std::string_view bytes)
    {
        return unit_.bulkWrite(kUnitEndpointOut, reinterpret_cast<const uint8_t*>(bytes.data()),
                               static_cast<int>(bytes.size()), 500);
    }

    // Reads until a line beginning with "OK" or "ERROR" has arrived, or until
    // `timeout` passes without one. Returns every complete line, the
    // acknowledgement included.
    std::vector<std::string> readUntilAck(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000))
    {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (takeLines(lines))
                return lines;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            uint8_t area[4096];
            const int n = unit_.bulkRead(kUnitEndpointIn, area, sizeof area,
                                         static_cast<unsigned>(std::max<int64_t>(left.count(), 1)));
            if (n == kTransportNoDevice)
                break;
            if (n > 0)
                pending_.append(reinterpret_cast<const char*>(area), static_cast<size_t>(n));
        }
        takeLines(lines);
        return lines;
    }

    // Sends one command line and returns its replies up to the acknowledgement.
    std::vector<std::string> ask(std::string_view line,
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds(1000))
    {
        write(std::string(line) + "\r");
        return readUntilAck(timeout);
    }

    // The first reply line beginning with `prefix`, or empty.
    static std::string find(const std::vector<std::string>& lines, std::string_view prefix)
    {
        for (const auto& l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0)
                return l;
        return {};
    }

private:
    // Moves complete CR LF lines into `lines`; true once an acknowledgement was moved.
    bool takeLines(std::vector<std::string>& lines)
    {
        bool ack = false;
        size_t end;
        while (!ack && (end = pending_.find("\r\n")) != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 2);
            ack = line.rfind("OK", 0) == 0 || line.rfind("ERROR", 0) == 0;
            lines.push_back(std::move(line));
        }
        return ack;
    }

    UsbTransport& unit_;
    std::string pending_;
};

}  // namespace tarvolink::link::testing
