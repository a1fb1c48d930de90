/*
 * Decides whether a request to quit goes through at once or is put to the DJ as a question first.
 * The current situation is turned into text, and an empty text means there is nothing to ask.
 * Window closing and the key filter at the end both lead to closeRequested(), and the answer
 * arrives through confirm() or cancel().
 */
#include "QuitGuard.h"

#include "live/EventSession.h"
#include "live/OverlayServerApi.h"
#include "model/LocalizedString.h"
#include "screens/media/DesignerDrafts.h"
#include "screens/media/StoryExport.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace jukora::app {

QString quitQuestionText(const QuitSituation &situation)
{
    QStringList lines;
    // Only one of the two event lines is used. That the service stops with the application adds
    // nothing unless an event is online.
    if (situation.eventOnline && situation.serviceStopsWithApp)
        lines << localizedString(QStringLiteral("quit_confirm_event_online_local_service")).arg(situation.eventName);
    else if (situation.eventOnline)
        lines << localizedString(QStringLiteral("quit_confirm_event_online")).arg(situation.eventName);
    if (situation.overlayServing)
        lines << localizedString(QStringLiteral("quit_confirm_overlay"));
    if (situation.unsavedStory)
        lines << localizedString(QStringLiteral("quit_confirm_unsaved_story"));
    if (situation.unsavedPicture)
        lines << localizedString(QStringLiteral("quit_confirm_unsaved_picture"));
    // An online event and an unsaved picture give two paragraphs with a blank line between them;
    // no lines give an empty string, which closeRequested() takes as leave to quit.
    return lines.join(QStringLiteral("\n\n"));
}

// Both functions are called without a check, so neither may be empty.
QuitGuard::QuitGuard(std::function<QuitSituation()> situation, std::function<void()> quit, QObject *parent)
    : QObject(parent), m_situation(std::move(situation)), m_quit(std::move(quit))
{
}

QuitSituation QuitGuard::situationOf(const live::EventSession &session, const live::OverlayServerApi &overlay,
                                     const media::StoryExports &stories, const media::DesignerDrafts &drafts,
                                     bool serviceStopsWithApp)
{
    QuitSituation situation;
    situation.serviceStopsWithApp = serviceStopsWithApp;
    if (const auto &event = session.event(); event && event->isActive) {
        situation.eventOnline = true;
        situation.eventName = event->eventName;
    }
    situation.overlayServing = overlay.isRunning();
    situation.unsavedStory = !stories.finishedVideo().isEmpty();
    situation.unsavedPicture = drafts.hasWaitingPicture();
    return situation;
}

bool QuitGuard::closeRequested()
{
    // Evaluated on every request, so the question reflects what is running now.
    const QString question = quitQuestionText(m_situation());
    if (!question.isEmpty()) {
        setAsking(true, question);
        return false;
    }
    m_quit();
    return true;
}

void QuitGuard::quitRequested()
{
    // The result is dropped because no window waits for it; closeRequested() has already quit or
    // shown the question.
    closeRequested();
}

void QuitGuard::confirm()
{
    // Quits without looking at the situation again. The text is kept, so only the asking flag
    // changes.
    setAsking(false, m_questionText);
    m_quit();
}

void QuitGuard::cancel()
{
    setAsking(false, m_questionText);
}

void QuitGuard::setAsking(bool asking, const QString &text)
{
    // Repeating a request with the same question is silent, while a changed text is announced even
    // if the question already shows.
    if (m_isAsking == asking && m_questionText == text)
        return;
    m_isAsking = asking;
    m_questionText = text;
    Q_EMIT isAskingChanged();
}

QuitKey::QuitKey(QuitGuard &guard, QObject *parent)
    : QObject(parent)
    , m_guard(&guard)
{
    // A filter on the application object sees events before their receivers do.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

QuitKey::~QuitKey()
{
    // The application object may already be gone at this point.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

// Ctrl+Shift+Q does not match, since any modifier besides Ctrl and the keypad flag rules it out.
bool QuitKey::isQuitKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Not QKeySequence::Quit: key schemes of the Windows kind (the offscreen
    // platform's) bind nothing to it.
    return key == Qt::Key_Q && (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

bool QuitKey::eventFilter(QObject *receiver, QEvent *event)
{
    // A key press reaches the window before any item in it.
    if (event->type() != QEvent::KeyPress || !receiver->isWindowType() || !m_guard)
        return false;
    const auto *press = static_cast<const QKeyEvent *>(event);
    if (!isQuitKey(press->key(), press->modifiers()))
        return false;
    // Holding the keys down asks only once, but the repeats are still consumed so that they don't
    // reach the focused item.
    if (!press->isAutoRepeat())
        m_guard->quitRequested();
    return true;
}

} // namespace jukora::app

#include "moc_QuitGuard.cpp"
