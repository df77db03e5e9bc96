#pragma once

#include <QDebug>
#include <QObject>
#include <QString>
#include <stdexcept>

// The child of `parent` named `name` (its object name) of type T, searched among the direct
// children first, then among all descendants. A missing child throws with its name, so a test
// fails with a clear message instead of dereferencing null.
template <typename T>
T* child(const QObject& parent, const char* name) {
    const QString objectName = QString::fromLatin1(name);
    T* found = parent.findChild<T*>(objectName, Qt::FindDirectChildrenOnly);
    if (!found) {
        found = parent.findChild<T*>(objectName);
    }
    if (!found) {
        const QString problem = QStringLiteral("%1 has no child \"%2\" of the type asked for")
                                    .arg(parent.objectName(), objectName);
        qWarning("%s", qPrintable(problem));
        throw std::logic_error(problem.toStdString());
    }
    return found;
}
