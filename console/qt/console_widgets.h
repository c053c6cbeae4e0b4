#pragma once
// The console's controls as its tabs build them: named, so that tests and
// the screenshot tour find them by object name (child).

#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QtGlobal>

namespace tarvolink::console {

inline QLineEdit* readOnlyBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    return box;
}

inline QLineEdit* editBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    return box;
}

inline QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// The control of `window` named `name`; one that is not there is a mistake
// of the caller's and ends the program.
template <class T>
T* child(const QObject& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr)
        qFatal("no control named %s", name);
    return found;
}

}  // namespace tarvolink::console
