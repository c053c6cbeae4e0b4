#pragma once
// The one QApplication of a benchmark program, made on first use and never
// destroyed: torn down by the exit handlers, after Qt's own globals and the
// chart module's statics, it crashes in their clean-up.

#include <QApplication>

namespace tarvolink::bench {

inline QApplication& benchApplication()
{
    static int argc = 1;
    static char name[] = "tarvolink_bench";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QApplication(argc, argv);
    return *instance;
}

}  // namespace tarvolink::bench
