// Refresh of the four variable grids with every slot named and every string
// 160 characters long (goal: under 2 ms).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>

#include <string>

#include "bench/common/bench_app.h"
#include "engine/variable_store.h"
#include "workbench/core/variable_name_table.h"
#include "workbench/variable_grids.h"

using namespace tarvolink;

namespace {

QApplication& app()
{
    return bench::benchApplication();
}

// state.range(0): 1 = every numeric value changes between refreshes (worst
// case), 0 = one user value changes (a typical run).
void BM_RefreshAllGridsFull(benchmark::State& state)
{
    const bool everyValue = state.range(0) != 0;
    app();
    workbench::VariableNameTable names;
    // Each name carries the slot it is about to take, so every name is distinct; the loop ends
    // once addNumeric returns a negative value.
    while (names.addNumeric("USER_VARIABLE_" + std::to_string(names.nextNumericSlot())) >= 0) {
    }
    // Fills the string slots the same way, each name ending in "$".
    while (names.addString("USER_STRING_" + std::to_string(names.nextStringSlot()) + "$") >= 0) {
    }
    engine::VariableStore store;
    // Gives every slot a distinct value, e.g. slot 3 holds 3.375.
    for (int slot = 0; slot < engine::kNumericSlots; ++slot)
        store.setNumber(slot, static_cast<float>(slot) * 1.125f);
    // Every string is 160 characters of one letter cycling through the alphabet, e.g. slot 27 is
    // all 'b'.
    for (int slot = 0; slot < engine::kStringSlots; ++slot)
        store.setString(slot, std::string(160, static_cast<char>('a' + slot % 26)));

    workbench::VariableGrids grids;
    QTabWidget tabs;  // as on the Debugging page, one grid visible at a time
    tabs.addTab(grids.sgridVariables, "System Variables");
    tabs.addTab(grids.sgridUserVariables, "User Variables");
    tabs.addTab(grids.sgridUserStrings, "User Strings");
    tabs.addTab(grids.sgridSystemStrings, "System Strings");
    tabs.resize(600, 700);
    tabs.show();
    QApplication::processEvents();
    // Raised on every iteration so each refresh meets values that differ from the previous one.
    float bump = 0;
    for (auto _ : state) {
        bump += 1;
        // Worst case rewrites every numeric slot; the typical case changes only slot 100.
        if (everyValue)
            for (int slot = 0; slot < engine::kNumericSlots; ++slot)
                store.setNumber(slot, bump + static_cast<float>(slot));
        else
            store.setNumber(100, bump);
        grids.refresh(store, names);
        // Runs the repaint inside the timed loop, so the figure covers painting as well as the
        // model update.
        QApplication::processEvents();  // the repaint the refresh causes
    }
    state.counters["rows"] = grids.userVariables()->rowCount() + grids.userStrings()->rowCount() + 65;
}
BENCHMARK(BM_RefreshAllGridsFull)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Same full name tables, but no tab widget is shown and no events are processed, and no value
// changes between refreshes, so only the refresh of the grid models is timed.
void BM_RefreshAllGridsModelOnly(benchmark::State& state)
{
    app();
    workbench::VariableNameTable names;
    while (names.addNumeric("V" + std::to_string(names.nextNumericSlot())) >= 0) {
    }
    while (names.addString("S" + std::to_string(names.nextStringSlot()) + "$") >= 0) {
    }
    engine::VariableStore store;
    for (int slot = 0; slot < engine::kStringSlots; ++slot)
        store.setString(slot, std::string(160, 'x'));
    workbench::VariableGrids grids;
    for (auto _ : state)
        grids.refresh(store, names);
}
BENCHMARK(BM_RefreshAllGridsModelOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
