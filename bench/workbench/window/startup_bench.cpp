// Start to a shown, painted window: the workbench's main window against a
// bare Qt Widgets window holding one QScintilla editor, in paired rounds of
// child processes (wall time and peak memory).
//
//   workbench_startup_bench [ROUNDS]     (default 9)

#include <QApplication>
#include <QMainWindow>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench/common/start_race.h"
#include "workbench/frm_main.h"

namespace {

// The child: builds one kind of window, shows it, returns after its first paint.
int child(const char* kind, int argc, char** argv)
{
    QApplication app(argc, argv);
    std::unique_ptr<QWidget> window;
    if (std::strcmp(kind, "bare") == 0) {
        auto main = std::make_unique<QMainWindow>();
        main->setCentralWidget(new QsciScintilla(main.get()));
        window = std::move(main);
    } else {
        window = std::make_unique<tarvolink::workbench::TfrmMain>();
    }
    window->resize(1119, 722);
    window->show();
    tarvolink::bench::PaintWatch watch(window.get());
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* kind = tarvolink::bench::childKind(argc, argv))
        return child(kind, argc, argv);
    const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 9;
    tarvolink::bench::printStartRace(argv[0], "workbench", "bare", "a bare QMainWindow with one QsciScintilla", rounds);
    return 0;
}
