// Drives putByte/getLine interleavings on both channels (and on channels that
// do not exist) with ordinary bytes, floods, over-long lines, bytes 128..255
// and NULs, and compares every result with a plain queue model of the ring.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "devicelink/core/receive_buffer.h"
#include "fuzz/fuzz_check.h"

namespace {

using tarvolink::link::ReceiveBuffer;

// The same rules over a deque: no indices, so no wrap-around to get wrong.
class Model {
public:
    void put(uint8_t byte)
    {
        if (bytes_.size() < ReceiveBuffer::kSize)
            bytes_.push_back(byte);
    }
    int getLine(char* out)
    {
        bool started = false;
        int copied = 0;
        for (size_t i = 0; i < bytes_.size(); ++i) {
            const auto value = static_cast<int8_t>(bytes_[i]);
            if (!started) {
                if (value > 32) {
                    started = true;
                    out[copied++] = static_cast<char>(value);
                }
                continue;
            }
            if (value < 32 || copied == ReceiveBuffer::kMaxLine) {
                bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(i + 1));
                out[copied] = '\0';
                return copied;
            }
            out[copied++] = static_cast<char>(value);
        }
        if (bytes_.size() >= ReceiveBuffer::kSize)
            bytes_.clear();
        return 0;
    }
    int size() const { return static_cast<int>(bytes_.size()); }

private:
    std::deque<uint8_t> bytes_;
};

struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool empty() const { return pos >= size; }
    uint8_t next() { return pos < size ? data[pos++] : 0; }
};

struct State {
    ReceiveBuffer buffer;
    Model models[ReceiveBuffer::kChannels];
    // Bytes put plus bytes scanned: keeps one input to a few milliseconds so
    // the fuzzer explores instead of re-scanning full rings.
    long work = 0;
};

constexpr long kWorkBudget = 300'000;

int channelOf(uint8_t op)
{
    switch ((op >> 2) & 7) {
    case 6:
        return 2;  // does not exist
    case 7:
        return -1;  // does not exist
    default:
        return (op >> 2) & 1;
    }
}

void put(State& s, int channel, uint8_t byte)
{
    ++s.work;
    const int before = s.buffer.unread(channel);
    s.buffer.putByte(channel, byte);
    if (channel < 0 || channel >= ReceiveBuffer::kChannels) {
        CHECK(s.buffer.unread(channel) == 0);
        return;
    }
    s.models[channel].put(byte);
    const int after = s.buffer.unread(channel);
    CHECK(after == (before < ReceiveBuffer::kSize ? before + 1 : before));
}

// Returns whether a line came out.
bool getLine(State& s, int channel)
{
    char out[ReceiveBuffer::kLineArea + 1];
    out[ReceiveBuffer::kLineArea] = 0x5A;  // guard: never written
    const int before = s.buffer.unread(channel);
    s.work += before + 1;
    const int n = s.buffer.getLine(channel, out);
    const int after = s.buffer.unread(channel);
    CHECK(static_cast<uint8_t>(out[ReceiveBuffer::kLineArea]) == 0x5A);
    CHECK(n >= 0 && n <= ReceiveBuffer::kMaxLine);
    CHECK(after >= 0 && after <= ReceiveBuffer::kSize);
    if (channel < 0 || channel >= ReceiveBuffer::kChannels) {
        CHECK(n == 0);
        return false;
    }
    if (n > 0) {
        CHECK(out[n] == '\0');
        CHECK(std::strlen(out) == static_cast<size_t>(n));
        CHECK(static_cast<int8_t>(out[0]) > 32);
        for (int i = 0; i < n; ++i)
            CHECK(static_cast<int8_t>(out[i]) >= 32);
        CHECK(before - after >= n + 1);  // the terminator is consumed as well
    } else {
        CHECK(after == before || (before >= ReceiveBuffer::kSize && after == 0));
    }

    char expected[ReceiveBuffer::kLineArea];
    const int m = s.models[channel].getLine(expected);
    CHECK(m == n);
    CHECK(std::memcmp(out, expected, static_cast<size_t>(n)) == 0);
    CHECK(s.models[channel].size() == after);
    return n > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto state = std::make_unique<State>();
    State& s = *state;
    Input in{data, size};
    while (!in.empty() && s.work < kWorkBudget) {
        const uint8_t op = in.next();
        const int channel = channelOf(op);
        switch (op & 3) {
        case 0: {  // a transfer: the next bytes as they are
            const int length = in.next();
            for (int i = 0; i < length && !in.empty(); ++i)
                put(s, channel, in.next());
            break;
        }
        case 1: {  // a run of one byte value; the long ones fill the ring
            const uint8_t value = in.next();
            const int b = in.next();
            const int count = b < 224 ? b * 8 : (b - 223) * 1024;
            for (int i = 0; i < count; ++i)
                put(s, channel, value);
            break;
        }
        case 2: {  // the dispatch taking lines out
            const int calls = (op >> 5) + 1;
            for (int i = 0; i < calls && getLine(s, channel); ++i) {
            }
            break;
        }
        default: {  // an over-long line with a chosen terminator
            const int length = 1990 + in.next() * 8;
            const uint8_t first = in.next();
            for (int i = 0; i < length; ++i)
                put(s, channel, static_cast<uint8_t>(first + i % 61));
            put(s, channel, in.next());
            break;
        }
        }
    }
    // Whatever is left comes out consistently; a call without a line changes
    // nothing more, so the first one ends the drain.
    for (int channel = 0; channel < ReceiveBuffer::kChannels; ++channel)
        while (getLine(s, channel)) {
        }
    return 0;
}
