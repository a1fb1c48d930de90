#pragma once

#include "live/CDJLibraryManagerApi.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/OverlayFeed.h"

#include "model/AppSettings.h"
#include "model/DJEvent.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace jukora {
class SettingsStore;
}

namespace jukora::live {

class EventServiceApi;
class EventSession;
class MessageStore;
class RequestDesk;
class RequestStore;

// What a DeckHandOff works with; each lives at least as long as it.
struct DeckHandOffParts {
    EventServiceApi &api;
    DJSoftwareManagerApi &djManager;
    CDJLibraryManagerApi &cdjLibrary;
    CDJLogApi &cdjLog;
    SettingsStore &settings;
    EventSession &session;       // listened to; never calls back
    OverlayFeed &overlayFeed;    // now playing and votes on the overlay
    RequestDesk &requests;       // the players confirm and mark requests played
    RequestStore &requestStore;
    MessageStore &messageStore;
};

// The hand-off between the event and the DJ's decks: what plays now and the
// guests' votes on it, polling of the DJ program, and the lists the CDJ
// players show. It follows the session's signals (a connect, a switch
// offline or online, a disconnect); the session never calls it. One
// instance, owned by AppStore.
class DeckHandOff : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The live store owns the one deck hand-off.")
    Q_PROPERTY(bool cdjLibrarySetupDone READ cdjLibrarySetupDone NOTIFY cdjLibrarySetupDoneChanged) // first connect has set up the lists' hand-off

public:
    using NowPlayingVotes = live::NowPlayingVotes;

    // What the DJ background set-up after a connect works with: the event it
    // was connected for and what that connect found. Polling is decided once
    // the DJ program answered, from the state then: nothing for an event that
    // is no longer the active one, nothing for one gone offline meanwhile, and
    // the event's now-playing choice as saved by then.
    struct DJBackgroundSetup {
        QString eventId;
        AppSettings settings;
        QString eventName;
        std::optional<QString> software; // the event's DJ program
        bool active = false;             // the event is online
        bool showNowPlaying = false;
        bool supported = true;           // the program can be polled (anything but Serato)
    };

    explicit DeckHandOff(DeckHandOffParts parts, QObject *parent = nullptr);

    DJSoftwareManagerApi &djManager() const { return m_parts.djManager; }
    CDJLibraryManagerApi &cdjLibrary() const { return m_parts.cdjLibrary; }

    bool cdjLibrarySetupDone() const { return m_cdjLibrarySetupDone; }

    // ---- DJ software --------------------------------------------------------------

    QCoro::Task<> runDJBackgroundSetup(DJBackgroundSetup setup);
    // A now-playing sample of the DJ program (nothing when nothing plays); may
    // be called on any thread, applied on the main thread.
    void handleDJNowPlaying(std::optional<NowPlayingInfo> info);
    NowPlayingVotes nowPlayingVotes() const;
    static NowPlayingVotes nowPlayingVotesOf(const std::optional<DJEvent> &event, const QList<GuestMessage> &messages)
    {
        return live::nowPlayingVotesOf(event, messages);
    }
    void pushNowPlayingVotes();
    // Clears what is playing here and on the service.
    void setManualNowPlaying();
    QCoro::Task<> refreshDJSoftware(QString playlistName);

    // ---- Players ----------------------------------------------------------------------

    // Hands the requests (demo ones left out) and the library tracks to the
    // CDJ library when its source is switched on.
    void syncCDJLibrary();
    void pushMessagesToCDJLibrary();
    void handleCDJNowPlaying(const QString &title, const QString &artist);
    void handleCDJTrackPlayed(const QString &rekordboxId);
    void handleCDJTagAdded(const QString &rekordboxId);
    QCoro::Task<std::optional<CDJEventPlaylist>> loadCDJEventPlaylist();

Q_SIGNALS:
    void cdjLibrarySetupDoneChanged();

private:
    void onConnectRequested();
    void onConnected(const DJEvent &event, const QString &eventId);
    void onWentOnline(const QString &eventId);
    void setupCDJLibraryCallbacks();
    void applyDJNowPlaying(const std::optional<NowPlayingInfo> &info);
    // Stops polling once the active event is another than before.
    void followActiveEvent();

    DeckHandOffParts m_parts;
    const AppSettings &m_settings; // the settings store's record
    QString m_polledFor;           // the active event polling may belong to
    bool m_cdjLibrarySetupDone = false;
};

} // namespace jukora::live
