#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace jukora::live {
class EventSession;
class OverlayServerApi;
} // namespace jukora::live

namespace jukora::media {
class DesignerDrafts;
class StoryExports;
}

namespace jukora::app {

// What quitting would end at this moment.
struct QuitSituation {
    // The connected event is online: guests keep sending requests.
    bool eventOnline = false;
    QString eventName;
    // The overlay server is serving the stream overlay's pages.
    bool overlayServing = false;
    // The web service runs on this computer and ends with the application
    // (scripts/run starts it and stops it when Jukora quits).
    bool serviceStopsWithApp = false;
    // A rendered story video waits unsaved; quitting removes it.
    bool unsavedStory = false;
    // A rendered poster or social picture waits unsaved; quitting drops it.
    bool unsavedPicture = false;
};

// The question to ask before quitting, in the interface language; empty when
// quitting ends nothing that runs for the audience.
QString quitQuestionText(const QuitSituation &situation);

// Closing the main window and the quit shortcut (Ctrl+Q) come here: they quit
// at once, or ask first while an event is online, the overlay serves pages
// or a rendered story video or picture waits unsaved.
class QuitGuard : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(QuitGuardModel)
    QML_UNCREATABLE("The application makes the one quit guard.")
    Q_PROPERTY(bool isAsking READ isAsking NOTIFY isAskingChanged)           // the question is showing
    Q_PROPERTY(QString questionText READ questionText NOTIFY isAskingChanged) // what it says

public:
    QuitGuard(std::function<QuitSituation()> situation, std::function<void()> quit, QObject *parent = nullptr);

    static QuitSituation situationOf(const live::EventSession &session, const live::OverlayServerApi &overlay,
                                     const media::StoryExports &stories, const media::DesignerDrafts &drafts,
                                     bool serviceStopsWithApp);

    bool isAsking() const { return m_isAsking; }
    QString questionText() const { return m_questionText; }

    // The main window is about to close: true when it may close (the
    // application then quits), false when the question is shown instead.
    Q_INVOKABLE bool closeRequested();
    // The quit shortcut: quits, or shows the question.
    Q_INVOKABLE void quitRequested();
    // The question's answers.
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void isAskingChanged();

private:
    void setAsking(bool asking, const QString &text);

    std::function<QuitSituation()> m_situation;
    std::function<void()> m_quit;
    bool m_isAsking = false;
    QString m_questionText;
};

// The quit shortcut, Ctrl+Q, in every window of the application (the main
// window, the compact window) whatever has the focus there: it is taken from
// the key press the window receives, before the window hands it to the focused
// item, so no item that claims keys for itself (a web view, a field) and no
// shortcut context that depends on which window is active can swallow it.
// Installed on the application object while the guard lives.
class QuitKey : public QObject {
    Q_OBJECT

public:
    explicit QuitKey(QuitGuard &guard, QObject *parent = nullptr);
    ~QuitKey() override;

    static bool isQuitKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override;

private:
    QPointer<QuitGuard> m_guard;
};

} // namespace jukora::app
