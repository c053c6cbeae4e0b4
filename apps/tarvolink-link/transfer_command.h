#pragma once
// What tarvolink-link's transfer commands (download, delete-code, upgrade)
// share: status and progress on standard error, an
// interrupt taken as the window's Cancel. Each command lives in its own file.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "devicelink/core/link_port.h"

namespace tarvolink::engine {
struct ProgramImage;
}

namespace tarvolink::link {

class DeviceLink;
struct LinkCommandLine;

// Returns true once true means SIGINT or SIGTERM arrived.
using Interrupted = std::function<bool()>;

int runDownloadCommand(DeviceLink& link, const LinkCommandLine& cl, const Interrupted& interrupted);
int runDeleteCodeCommand(DeviceLink& link, const LinkCommandLine& cl, const Interrupted& interrupted);
int runUpgradeCommand(DeviceLink& link, const LinkCommandLine& cl, const Interrupted& interrupted);

// The code download both commands run: `program`, or with null an all-zero
// image (Delete All Code).
int runCodeTransfer(DeviceLink& link, const LinkCommandLine& cl, const Interrupted& interrupted,
                    const engine::ProgramImage* program);

namespace transfer {

// One progress line on standard error: rewritten in place on a terminal, a
// line per tenth otherwise. A thread's CommandOutput takes every update instead.
class ProgressLine {
public:
    explicit ProgressLine(std::string_view what);
    void update(int64_t done, int64_t total);
    // Ends the line on a terminal.
    void finish();

private:
    std::string_view what_;
    bool terminal_;
    int lastShown_ = -1;
    bool open_ = false;
};

// While alive, an interrupt requests Cancel on `port`.
class CancelOnInterrupt {
public:
    CancelOnInterrupt(LinkPort& port, Interrupted interrupted);
    ~CancelOnInterrupt();
    CancelOnInterrupt(const CancelOnInterrupt&) = delete;
    CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

}  // namespace transfer

}  // namespace tarvolink::link
