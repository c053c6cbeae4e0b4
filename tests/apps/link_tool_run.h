#pragma once
// Runs the built tarvolink-link (TARVOLINK_LINK_PATH, set by the test's
// CMake target) as a separate process and collects what it said.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tarvolink::testing {

struct ToolRun {
    int exitCode = -1;  // -1: did not end in time, or crashed
    QString out;
    QString err;
};

// Starts the tool; `environment` replaces the inherited one when given.
inline QProcess* startLinkTool(const QStringList& args, const QProcessEnvironment* environment = nullptr)
{
    auto* process = new QProcess;
    if (environment != nullptr)
        process->setProcessEnvironment(*environment);
    process->start(QStringLiteral(TARVOLINK_LINK_PATH), args);
    return process;
}

// Waits for the process to end and deletes it.
inline ToolRun finishLinkTool(QProcess* process, int timeoutMs = 30000)
{
    ToolRun run;
    if (process->waitForFinished(timeoutMs) && process->exitStatus() == QProcess::NormalExit)
        run.exitCode = process->exitCode();
    run.out = QString::fromUtf8(process->readAllStandardOutput());
    run.err = QString::fromUtf8(process->readAllStandardError());
    delete process;
    return run;
}

inline QString describe(const ToolRun& run)
{
    return QString("exit %1\nstdout:\n%2\nstderr:\n%3").arg(run.exitCode).arg(run.out, run.err);
}

}  // namespace tarvolink::testing
