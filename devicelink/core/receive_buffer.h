#pragma once
// Ring buffer between the USB reads and the line dispatch: bytes go in one at
// a time, whole lines come out. Two channels; the USB path uses channel 1.
//
// Not locked: the reader thread puts bytes only while no line is being taken
// out (the dispatch hand-off is synchronous), so the owner provides ordering.

#include <array>
#include <cstdint>

namespace tarvolink::link {

class ReceiveBuffer {
public:
    static constexpr int kChannels = 2;
    static constexpr int kSize = 30000;
    static constexpr int kMaxLine = 1998;           // characters in one line
    static constexpr int kLineArea = kMaxLine + 1;  // the caller's `out` holds at least this

    // Stores one received byte; dropped when the channel is full or does not exist.
    void putByte(int channel, uint8_t byte);
    // Takes the next complete line into `out` (NUL-terminated) and returns its
    // length (1..kMaxLine), or 0 when no complete line is there yet. Bytes below
    // 33 and 128..255 before a line are skipped; once a line has started, a byte
    // below 32 or 128..255 ends it and is consumed. A line reaching kMaxLine
    // characters ends at the next byte, which is lost. A partial line stays
    // stored, unless the channel is full, in which case it is discarded.
    int getLine(int channel, char* out);
    // Bytes stored and not yet taken out (0..kSize); 0 for a channel that does not exist.
    int unread(int channel) const;

private:
    struct Channel {
        std::array<uint8_t, kSize> bytes{};
        int writeIndex = 0;  // always 0..kSize-1: wraps right after a store
        int readIndex = 0;   // always 0..kSize-1
        int count = 0;
    };
    std::array<Channel, kChannels> channels_{};
};

}  // namespace tarvolink::link
