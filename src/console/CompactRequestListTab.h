#pragma once

#include "RequestRows.h"
#include "SessionTrackPaths.h"

#include "live/DeckHandOff.h"
#include "live/EventSession.h"
#include "live/RequestDesk.h"
#include "model/SettingsStore.h"
#include "ui/ReceivedObject.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// What the three request tabs of the compact window share: the requests, a
// list derived from them on every change (with the event's tracks, the DJ
// program's decks and the settings in use), and the rows model.
class CompactRequestListTab : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(jukora::live::RequestDesk *requests READ requests WRITE setRequests NOTIFY requestsChanged) // the requests and the export memory
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged)     // the event's tracks (library marks)
    Q_PROPERTY(jukora::live::DeckHandOff *deck READ deck WRITE setDeck NOTIFY deckChanged)                 // the DJ program (deck buttons)
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged)      // the settings in use
    Q_PROPERTY(jukora::console::RequestRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

public:
    explicit CompactRequestListTab(QObject *parent = nullptr);

    live::RequestDesk *requests() const { return m_requests.get(); }
    void setRequests(live::RequestDesk *requests);
    live::EventSession *session() const { return m_session.session(); }
    void setSession(live::EventSession *session);
    live::DeckHandOff *deck() const { return m_deck.get(); }
    void setDeck(live::DeckHandOff *deck);
    SettingsStore *settings() const { return m_settings.get(); }
    void setSettings(SettingsStore *settings);
    RequestRowsModel *rows() const { return m_rows; }
    bool isEmpty() const { return m_rows->count() == 0; }

Q_SIGNALS:
    void requestsChanged();
    void sessionChanged();
    void deckChanged();
    void settingsChanged();
    void isEmptyChanged();

protected:
    // The requests the tab lists, in order.
    virtual QList<MusicRequest> listed() const = 0;
    virtual void decorate(QList<RequestRowFields> &) {}
    virtual void onRefreshed() {}
    void refresh();

    // clang-format 14 indents the bodies of these lambdas to the initialiser's brace: laid out by hand.
    // clang-format off
    ui::ReceivedObject<live::RequestDesk> m_requests {this, [this] {
        Q_EMIT requestsChanged();
        refresh();
    }};
    // clang-format on
    RequestRowsModel *m_rows;

private:
    const AppSettings &settingsInUse() const;

    // clang-format 14 indents the bodies of these lambdas to the initialiser's brace: laid out by hand.
    // clang-format off
    SessionTrackPaths m_session {this, [this] { refresh(); }, [this] {
        Q_EMIT sessionChanged();
        refresh();
    }};
    ui::ReceivedObject<live::DeckHandOff> m_deck {this, [this] {
        Q_EMIT deckChanged();
        refresh();
    }};
    ui::ReceivedObject<SettingsStore> m_settings {this, [this] {
        Q_EMIT settingsChanged();
        refresh();
    }};
    // clang-format on
    bool m_deckReady = false; // as the rows were last built
};

} // namespace jukora::console
