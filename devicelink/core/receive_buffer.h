#pragma once
// Ring buffer between the USB reads and the line dispatch: bytes go in one at
// a time, whole lines come out. Two channels; the USB path uses channel 1.

#include <array>
#include <cstdint>

namespace tarvolink::link {

class ReceiveBuffer {
public:
    static constexpr int kChannels = 2;
    static constexpr int kSize = 30000;
    static constexpr int kMaxLine = 1998;        // characters in one line
    static constexpr int kLineArea = kMaxLine + 1; // the caller's `out` holds at least this

    // Stores one received byte; dropped when the channel is full or does not exist.
    void putByte(int channel, uint8_t byte);
    // Takes the next complete line into `out` (NUL-terminated) and returns its
    // length (>= 1), or 0 when no complete line is there yet.
    int getLine(int channel, char* out);
    // Bytes stored and not yet taken out.
    int unread(int channel) const;

private:
    struct Channel {
        std::array<uint8_t, kSize> bytes{};
        int writeIndex = 0;
        int readIndex = 0;
        int count = 0;
    };
    std::array<Channel, kChannels> channels_{};
};

}  // namespace tarvolink::link
