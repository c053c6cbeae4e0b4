// tarvolink-link download SCRIPT: the workbench's code download without its
// window. The script is minimised as the workbench
// does it; the unit's script protocol version is read from its answer to
// the "?" poll, as the workbench's live readout reads it.

#include <QTimer>

#include <filesystem>
#include <set>
#include <string>

#include "apps/common/device_link.h"
#include "apps/tarvolink-link/cli_args.h"
#include "apps/tarvolink-link/transfer_command.h"
#include "apps/tarvolink-link/unit_wait.h"
#include "devicelink/core/reply_fields.h"
#include "devicelink/qt/pump_wait.h"
#include "workbench/core/code_download.h"
#include "workbench/core/live_readout.h"
#include "workbench/core/minimiser.h"
#include "workbench/core/script_file.h"

namespace tarvolink::link {

namespace {

// How long the unit has to answer the "?" poll with its version.
constexpr int kVersionWaitMs = 3000;

bool minimise(const std::string& file, engine::ProgramImage& image)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        linkStatus("cannot read " + printable(file) + ": " +
                   (std::filesystem::exists(file, ec) ? "not a regular file" : "no such file"));
        return false;
    }
    const workbench::OpenResult opened = workbench::openDocument(file);
    if (opened.outcome != workbench::OpenOutcome::Opened) {
        linkStatus("cannot read " + printable(file));
        return false;
    }
    workbench::Minimiser minimiser(".");
    workbench::VariableNameTable names;
    // The report stays quiet apart from what the author must know, once
    // each: a full name table, and a program too big for the image (it is
    // still sent; the sections that did not fit arrive empty).
    std::set<std::string_view> told;
    const workbench::LineSink log = [&told](std::string_view line) {
        for (std::string_view notice :
             {workbench::kMaxVariablesWarning, workbench::kMaxStringsWarning, workbench::kTooBigError})
            if (line == notice && told.insert(notice).second)
                linkStatus(line);
    };
    (void)minimiser.minimiseProgram(opened.sections, image, names, log);
    return true;
}

// The version field of the unit's readout lines, 0 until one arrives.
int readProtocolVersion(DeviceLink& link)
{
    engine::VariableStore store;
    workbench::LiveReadout readout(store);
    const QMetaObject::Connection lines =
        QObject::connect(&link, &DeviceLink::lineReceived,
                         [&](std::string_view line) { (void)readout.handleLine(line); });
    link.port().clearFlags();
    (void)link.send(workbench::kPollCommand);
    pumpWaitUntil(kVersionWaitMs, [&] { return readout.version() != 0; });
    // Let the rest of the readout and its acknowledgement go by.
    pumpWait(100);
    QObject::disconnect(lines);
    return readout.version();
}

}  // namespace

int runCodeTransfer(DeviceLink& link, const LinkCommandLine& cl, const Interrupted& interrupted,
                    const engine::ProgramImage* program)
{
    if (!waitForUnit(link, cl.waitSeconds, interrupted))
        return kExitNoUnit;
    LinkPort& port = link.port();
    const transfer::CancelOnInterrupt cancel(port, interrupted);
    workbench::CodeDownload download;
    transfer::ProgressLine progress(program != nullptr ? "sending code" : "deleting code");
    workbench::DownloadCallbacks callbacks;
    callbacks.showMessage = [&](std::string_view text) {
        progress.finish();
        linkStatus(text);
    };
    callbacks.progress = [&](size_t done, size_t total) {
        progress.update(static_cast<int64_t>(done), static_cast<int64_t>(total));
    };
    workbench::DownloadOutcome outcome;
    if (program != nullptr)
        outcome = download.sendProgram(port, *program, readProtocolVersion(link), callbacks);
    else
        outcome = download.deleteCode(port, callbacks);
    progress.finish();
    if (outcome != workbench::DownloadOutcome::Sent)
        return kExitFailed;
    linkStatus(program != nullptr ? "code sent" : "code deleted");
    return kExitOk;
}

int runDownloadCommand(DeviceLink& link, const LinkCommandLine& cl, const Interrupted& interrupted)
{
    engine::ProgramImage image;
    if (!minimise(cl.transfer.file, image))
        return kExitFailed;
    return runCodeTransfer(link, cl, interrupted, &image);
}

}  // namespace tarvolink::link
