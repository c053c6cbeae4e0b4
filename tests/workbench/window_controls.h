#pragma once
// The workbench window's controls as the tests reach them: by object name,
// driven through their own signals.

#include <QAbstractItemModel>
#include <QMetaObject>
#include <QTableView>

#include <cstdio>
#include <cstdlib>

#include "workbench/frm_main.h"

namespace tarvolink::workbench::testing {

template <class T>
T* control(const QObject& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        std::fprintf(stderr, "no control named %s\n", name);
        std::abort();
    }
    return found;
}

// A timer's slot, as its timeout would call it.
inline void invokeSlot(QObject& window, const char* slot)
{
    if (!QMetaObject::invokeMethod(&window, slot, Qt::DirectConnection)) {
        std::fprintf(stderr, "no slot named %s\n", slot);
        std::abort();
    }
}

// A double click on the system variables grid; `row` counts the header row
// as 0, as the window's handler does.
inline void doubleClickVariable(TfrmMain& window, int row, int column)
{
    QTableView* grid = window.grids().sgridVariables;
    emit grid->doubleClicked(grid->model()->index(row - 1, column));
}

}  // namespace tarvolink::workbench::testing
