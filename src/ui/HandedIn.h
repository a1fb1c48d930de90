#pragma once

// The collaborators a view is handed (a property its layout binds, or one a
// test sets). One that was not handed in is a wiring fault: in a debug build
// it asserts; in a release build it is logged as an error naming the view and
// what it lacks, and the action that needed it reports notAvailableText()
// instead of reaching through a null pointer.

#include <QString>

class QObject;

namespace jukora::ui {

// Logs (once per view and name) that `view` was not handed `what`.
void reportNotHandedIn(const QObject *view, const char *what);

// What an action that lacks a collaborator shows.
QString notAvailableText();

// `object`, or nullptr after reporting it missing.
template <typename T>
T *handedIn(T *object, const QObject *view, const char *what)
{
    if (!object)
        reportNotHandedIn(view, what);
    return object;
}

} // namespace jukora::ui
