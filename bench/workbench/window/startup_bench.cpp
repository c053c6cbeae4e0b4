// Start to a shown, painted window: the workbench's main window against a
// bare Qt Widgets window holding one QScintilla editor. Each start is a
// fresh process (so peak memory is the process's own); the parent runs the
// two kinds in turn and prints medians side by side.
//
//   workbench_startup_bench [RUNS]     (RUNS of each kind, default 5)

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <Qsci/qsciscintilla.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "workbench/frm_main.h"

namespace {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Quits the event loop at the window's first paint.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }
    bool seen = false;
};

// The child: builds one kind of window, shows it, returns at its first paint.
int child(const char* kind, int argc, char** argv)
{
    QApplication app(argc, argv);
    FirstPaint paint;
    QWidget* window = nullptr;
    if (std::strcmp(kind, "bare") == 0) {
        auto* main = new QMainWindow;
        main->setCentralWidget(new QsciScintilla(main));
        window = main;
    } else {
        window = new tarvolink::workbench::TfrmMain;
    }
    window->resize(1119, 722);
    window->installEventFilter(&paint);
    window->show();
    QApplication::exec();
    return paint.seen ? 0 : 1;
}

struct Sample {
    double ms;
    long peakKb;
};

Sample runChild(const char* self, const char* kind)
{
    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(self, self, "--child", kind, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double elapsed = nowMs() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "child %s failed (status %d)\n", kind, status);
    return {elapsed, usage.ru_maxrss};
}

template <class T>
T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2], argc, argv);
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> bareMs, mainMs;
    std::vector<long> bareKb, mainKb;
    (void)runChild(argv[0], "bare");  // warm the file cache once
    for (int i = 0; i < runs; ++i) {
        const Sample b = runChild(argv[0], "bare");
        const Sample m = runChild(argv[0], "workbench");
        bareMs.push_back(b.ms);
        bareKb.push_back(b.peakKb);
        mainMs.push_back(m.ms);
        mainKb.push_back(m.peakKb);
    }
    const double bms = median(bareMs), mms = median(mainMs);
    const long bkb = median(bareKb), mkb = median(mainKb);
    std::printf("start to first paint, median of %d runs (process start to exit at first paint)\n", runs);
    std::printf("  %-34s %9s %12s\n", "window", "time ms", "peak RSS KB");
    std::printf("  %-34s %9.1f %12ld\n", "bare QMainWindow + QsciScintilla", bms, bkb);
    std::printf("  %-34s %9.1f %12ld\n", "TfrmMain (workbench main window)", mms, mkb);
    std::printf("  ratio workbench / bare: time %.2f, peak memory %.2f (goal: at most 1.5)\n", mms / bms,
                static_cast<double>(mkb) / static_cast<double>(bkb));
    return 0;
}
