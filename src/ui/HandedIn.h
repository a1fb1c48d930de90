#pragma once

// The collaborators a view is handed (a property its layout binds, or one a
// test sets). One that was not handed in is a wiring fault: in a debug build
// it asserts; in a release build it is logged as an error naming the view and
// what it lacks, and the action that needed it reports notAvailableText()
// instead of reaching through a null pointer.
//
// A view reaches each collaborator through one accessor built on handedIn():
// work the DJ did not ask for (a background reload) stops quietly with the
// three-argument form; an action passes where its refusal shows (the view's
// error line), so each use is only `if (!calls) return;`.

#include <QString>

#include <concepts>
#include <functional>
#include <utility>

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

// `object`, or nullptr after reporting it missing and handing
// notAvailableText() to `show` (each time: every refused action says so).
template <typename T, std::invocable<const QString &> Show>
T *handedIn(T *object, const QObject *view, const char *what, Show &&show)
{
    if (!object) {
        reportNotHandedIn(view, what);
        std::invoke(std::forward<Show>(show), notAvailableText());
    }
    return object;
}

} // namespace jukora::ui
