// Throughput of the receive path: bytes from 4096-byte reads into the ring,
// whole lines out, each classified as the dispatch does. Goal: 150 MB/s or more.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/core/chunk_line.h"
#include "devicelink/core/line_dispatch.h"
#include "devicelink/core/receive_buffer.h"
#include "devicelink/core/reply_fields.h"

namespace {

using tarvolink::link::classifyReply;
using tarvolink::link::ReceiveBuffer;
using tarvolink::link::ReplyKind;

constexpr int kUsb = 1;
constexpr size_t kReadArea = 4096;

// A mix like a busy unit's: acknowledgements, status reports, trip records,
// debug output and the odd long line, ended by CR LF or CR alone.
std::string replyFlood(size_t bytes)
{
    const std::string stats = "+STATS,1,23,1,51.507351,-0.127758,12.5,0,13.8,4.1,1,0,0,1,5,0,0,2,0,1,0,1";
    std::string flood;
    for (unsigned i = 0; flood.size() < bytes; ++i) {
        switch (i % 8) {
        case 0:
        case 3:
            flood += "OK\r\n";
            break;
        case 1:
            flood += stats + "\r\n";
            break;
        case 2:
            flood += "+TRIPS," + std::to_string(i) + ",1702545000,1702548600,51.5,-0.12,51.6,-0.2,42.7\r\n";
            break;
        case 4:
            flood += "~DEBUG tick " + std::to_string(i) + "\r";
            break;
        case 5:
            flood += "ERROR\r\n";
            break;
        case 6:
            flood += "+?v,6," + std::string(200 + i % 300, '1') + "\r\n";
            break;
        default:
            flood += std::string(i % 1500, 'x') + "\r\n";
            break;
        }
    }
    return flood;
}

const std::string& flood()
{
    static const std::string f = replyFlood(1 << 20);
    return f;
}

int drain(ReceiveBuffer& buffer, char* line, int (&kinds)[4])
{
    int lines = 0;
    while (int n = buffer.getLine(kUsb, line)) {
        ++kinds[static_cast<int>(classifyReply(std::string_view(line, static_cast<size_t>(n))))];
        ++lines;
    }
    return lines;
}

// The whole receive path: read area -> putByte -> getLine -> classifyReply.
void BM_ReceiveFlood(benchmark::State& state)
{
    auto buffer = std::make_unique<ReceiveBuffer>();
    const std::string& data = flood();
    char line[ReceiveBuffer::kLineArea];
    int kinds[4] = {};
    int64_t lines = 0;
    for (auto _ : state) {
        for (size_t pos = 0; pos < data.size(); pos += kReadArea) {
            const size_t end = std::min(pos + kReadArea, data.size());
            for (size_t i = pos; i < end; ++i)
                buffer->putByte(kUsb, static_cast<uint8_t>(data[i]));
            lines += drain(*buffer, line, kinds);
        }
    }
    benchmark::DoNotOptimize(kinds);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceiveFlood);

// getLine and classifyReply alone, over a ring filled outside the timing.
void BM_GetLineClassify(benchmark::State& state)
{
    auto buffer = std::make_unique<ReceiveBuffer>();
    const std::string data = flood().substr(0, 28000);
    char line[ReceiveBuffer::kLineArea];
    int kinds[4] = {};
    for (auto _ : state) {
        state.PauseTiming();
        for (char c : data)
            buffer->putByte(kUsb, static_cast<uint8_t>(c));
        state.ResumeTiming();
        benchmark::DoNotOptimize(drain(*buffer, line, kinds));
    }
    benchmark::DoNotOptimize(kinds);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_GetLineClassify);

// A status report taken apart field by field, as the console does.
void BM_StatsFields(benchmark::State& state)
{
    const std::string stats = "+STATS,1,23,1,51.507351,-0.127758,12.5,0,13.8,4.1,1,0,0,1,5,0,0,2,0,1,0,1";
    for (auto _ : state) {
        int32_t sum = 0;
        for (int n = 1; n <= 21; ++n) {
            int32_t v = 0;
            (void)tarvolink::link::replyInt(stats, n, v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 21);
}
BENCHMARK(BM_StatsFields);

// One chunk line per 256-byte block: a full 16384-byte image is 64 of them.
void BM_ChunkLine(benchmark::State& state)
{
    std::array<uint8_t, tarvolink::link::kChunkDataBytes> block{};
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 31);
    uint32_t number = 576;
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvolink::link::makeChunkLine(number++, block));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_ChunkLine);

}  // namespace
