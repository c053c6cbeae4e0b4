#include "devicelink/core/receive_buffer.h"

#include <cstddef>

namespace tarvolink::link {

namespace {

bool validChannel(int channel)
{
    return channel >= 0 && channel < ReceiveBuffer::kChannels;
}

}  // namespace

void ReceiveBuffer::putByte(int channel, uint8_t byte)
{
    if (!validChannel(channel))
        return;
    Channel& ch = channels_[static_cast<size_t>(channel)];
    if (ch.count >= kSize)
        return;  // full: the byte is dropped
    ch.bytes[static_cast<size_t>(ch.writeIndex)] = byte;
    // Wrapping at once (not lazily before the next store) keeps the write index
    // comparable with the read index: after the byte at the last slot has been
    // consumed both are 0, which reads as empty rather than as a full ring.
    if (++ch.writeIndex == kSize)
        ch.writeIndex = 0;
    ++ch.count;
}

int ReceiveBuffer::getLine(int channel, char* out)
{
    if (out == nullptr)
        return 0;
    if (!validChannel(channel)) {
        out[0] = '\0';
        return 0;
    }
    Channel& ch = channels_[static_cast<size_t>(channel)];

    // Equal indices mean empty or full; the stored count tells which.
    if (ch.writeIndex > ch.readIndex)
        ch.count = ch.writeIndex - ch.readIndex;
    else if (ch.writeIndex < ch.readIndex)
        ch.count = ch.writeIndex + kSize - ch.readIndex;

    const uint8_t* bytes = ch.bytes.data();
    int index = ch.readIndex;
    int copied = 0;
    bool started = false;
    for (int examined = 1; examined <= ch.count; ++examined) {
        // Judged as signed 8-bit: 128..255 behave like control characters.
        const auto value = static_cast<int8_t>(bytes[index]);
        if (++index == kSize)
            index = 0;
        if (!started) {
            if (value > 32) {
                started = true;
                out[copied++] = static_cast<char>(value);
            }
            continue;
        }
        if (value < 32 || copied == kMaxLine) {
            ch.readIndex = index;
            ch.count -= examined;
            out[copied] = '\0';
            return copied;
        }
        out[copied++] = static_cast<char>(value);
    }

    // No line end yet: keep everything for the next call, unless the ring is
    // full, where no terminator could ever arrive.
    if (ch.count >= kSize) {
        ch.readIndex = ch.writeIndex;
        ch.count = 0;
    }
    out[0] = '\0';
    return 0;
}

int ReceiveBuffer::unread(int channel) const
{
    return validChannel(channel) ? channels_[static_cast<size_t>(channel)].count : 0;
}

}  // namespace tarvolink::link
