// The GUI thread writes while the reader thread reads, checks and closes.
// The fake transport counts every request made on a closed handle and every
// close that overlaps a running write.
#include "devicelink/core/connection_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/devicelink/fake_transport.h"

namespace tarvolink::link {
namespace {

using testing::FakeDevice;
using testing::FakeTransport;

struct Threads : ::testing::Test {
    FakeTransport usb;
    std::unique_ptr<ReceiveBuffer> buffer = std::make_unique<ReceiveBuffer>();
    TfrmUSB link{usb, *buffer};

    Threads()
    {
        FakeDevice d;
        d.entry = testing::entry(1, 0x16D0, 0x06AF);
        usb.devices.push_back(d);
        usb.logging = false;
    }
};

TEST_F(Threads, WritesRacingClosesFailCleanly)
{
    // Writes take a moment so that closes land in the middle of them.
    usb.writeResult = [](const uint8_t*, int length) {
        std::this_thread::yield();
        return length;
    };
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0}, refused{0};
    std::atomic<int> echoes{0};
    link.setEcho([&](std::string_view) { ++echoes; });

    std::thread gui([&] {
        while (!stop.load()) {
            if (link.sendLine("AT+STATS"))
                ++sent;
            else
                ++refused;
        }
    });
    std::thread reader([&] {
        // Until both outcomes have been seen often, within a generous bound.
        for (int i = 0; i < 2'000'000 && (i < 3000 || sent.load() < 200 || refused.load() < 200); ++i) {
            if (!link.isConnected())
                link.openDevice(0x16D0, 0x06AF);
            link.readChunk(0);
            if (i % 3 == 0)
                link.closeDevice();
            else
                link.checkPresent();
        }
        stop = true;
    });
    reader.join();
    gui.join();

    EXPECT_EQ(usb.violations(), 0);
    EXPECT_EQ(echoes.load(), sent.load());
    EXPECT_GT(sent.load(), 0);
    EXPECT_GT(refused.load(), 0);
}

TEST_F(Threads, ABlockedWriteDoesNotHoldUpReads)
{
    ASSERT_EQ(link.openDevice(0x16D0, 0x06AF), 1);

    std::mutex m;
    std::condition_variable cv;
    bool writing = false, readDone = false;
    // The write only finishes once a read has gone through. Should reads wait
    // for writes this would deadlock; the long limit turns that into a failed
    // write instead of a hung test.
    usb.writeResult = [&](const uint8_t*, int length) {
        std::unique_lock lock(m);
        writing = true;
        cv.notify_all();
        const bool ok = cv.wait_for(lock, std::chrono::seconds(20), [&] { return readDone; });
        return ok ? length : kTransportTimeout;
    };
    usb.readChunks.push_back({'O', 'K', '\r'});

    auto write = std::async(std::launch::async, [&] { return link.sendLine("AT"); });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return writing; });
    }
    EXPECT_EQ(link.readChunk(2000), 1);
    {
        std::lock_guard lock(m);
        readDone = true;
    }
    cv.notify_all();
    EXPECT_EQ(write.get(), 1);
    EXPECT_EQ(buffer->unread(1), 3);
}

TEST_F(Threads, CloseWaitsForARunningWrite)
{
    ASSERT_EQ(link.openDevice(0x16D0, 0x06AF), 1);
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    usb.writeResult = [&](const uint8_t*, int length) {
        entered.set_value();
        released.wait();
        return length;
    };
    auto write = std::async(std::launch::async, [&] { return link.sendLine("AT"); });
    entered.get_future().wait();

    auto close = std::async(std::launch::async, [&] { return link.closeDevice(); });
    // The close cannot finish while the write runs.
    EXPECT_EQ(close.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(write.get(), 1);
    EXPECT_EQ(close.get(), 1);
    EXPECT_EQ(usb.violations(), 0);
    EXPECT_EQ(link.sendLine("AT"), 0);
}

}  // namespace
}  // namespace tarvolink::link
