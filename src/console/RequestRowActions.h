#pragma once

#include "live/DeckHandOff.h"
#include "live/EventSession.h"
#include "live/RequestDesk.h"
#include "model/MusicRequest.h"
#include "model/SettingsStore.h"
#include "ui/ReceivedObject.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// The actions a request row offers, for one request. Each press starts its own
// task; nothing is disabled while it runs and the row changes no list: the
// request moves when the live channel delivers the changed list. A failed
// confirm, decline or played shows at the row (errorText, kept by the store,
// so a row made anew shows it too) until one of them goes through; one whose
// answer was lost says its outcome is unsure (errorIsUnsure) until the next
// list; deck
// loading reports through the DJ software manager, with the event's tracks
// (session) and the settings in use.
class RequestRowActions : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(jukora::live::RequestDesk *requests READ requests WRITE setRequests NOTIFY requestsChanged) // confirm, decline, played and their failures
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged)     // the event's tracks for deck loading
    Q_PROPERTY(jukora::live::DeckHandOff *deck READ deck WRITE setDeck NOTIFY deckChanged)                 // the DJ program that loads decks
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged)      // the settings deck loading uses
    /// The row's request (a MusicRequest, as the rows model hands it out).
    Q_PROPERTY(QVariant request READ requestValue WRITE setRequestValue NOTIFY requestChanged)
    /// Why the last confirm, decline or played of this request failed; empty when none did.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    /// Whether errorText says the outcome is unsure (the answer was lost) rather than that it failed.
    Q_PROPERTY(bool errorIsUnsure READ errorIsUnsure NOTIFY errorTextChanged)

public:
    explicit RequestRowActions(QObject *parent = nullptr);

    live::RequestDesk *requests() const { return m_requests.get(); }
    void setRequests(live::RequestDesk *requests);
    live::EventSession *session() const { return m_session.get(); }
    void setSession(live::EventSession *session);
    live::DeckHandOff *deck() const { return m_deck.get(); }
    void setDeck(live::DeckHandOff *deck);
    SettingsStore *settings() const { return m_settings.get(); }
    void setSettings(SettingsStore *settings);
    const MusicRequest &request() const { return m_request; }
    void setRequest(const MusicRequest &request);
    QVariant requestValue() const { return QVariant::fromValue(m_request); }
    void setRequestValue(const QVariant &value);
    QString errorText() const { return m_errorText; }
    bool errorIsUnsure() const { return m_errorIsUnsure; }

    Q_INVOKABLE void confirm();
    Q_INVOKABLE void decline();
    Q_INVOKABLE void markPlayed();
    // deck: 1 to 4.
    Q_INVOKABLE void loadToDeck(int deck);
    // "artist - title" on the clipboard.
    Q_INVOKABLE void copySearchText();

Q_SIGNALS:
    void requestsChanged();
    void sessionChanged();
    void deckChanged();
    void settingsChanged();
    void requestChanged();
    void errorTextChanged();

private:
    void updateErrorText();

    // clang-format 14 indents the bodies of these lambdas to the initialiser's brace: laid out by hand.
    // clang-format off
    ui::ReceivedObject<live::RequestDesk> m_requests {this, [this] {
        Q_EMIT requestsChanged();
        updateErrorText();
    }};
    // clang-format on
    ui::ReceivedObject<live::EventSession> m_session {this, [this] { Q_EMIT sessionChanged(); }};
    ui::ReceivedObject<live::DeckHandOff> m_deck {this, [this] { Q_EMIT deckChanged(); }};
    ui::ReceivedObject<SettingsStore> m_settings {this, [this] { Q_EMIT settingsChanged(); }};
    MusicRequest m_request;
    QString m_errorText;
    bool m_errorIsUnsure = false;
};

} // namespace jukora::console
