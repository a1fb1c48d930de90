#pragma once

#include "live/OverlayServerApi.h"

#include "model/DJEvent.h"
#include "model/MusicRequest.h"
#include "model/OverlayConfig.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora {
class SettingsStore;
}

namespace jukora::live {

class EventSession;
class MessageStore;

// Up and down votes of guests for the track now playing.
struct NowPlayingVotes {
    qint64 up = 0;
    qint64 down = 0;
    bool operator==(const NowPlayingVotes &) const = default;
};

// The rule behind the votes: "track_vote" messages that contain the playing
// title (case-sensitive) and whose first character (a whole grapheme, so a
// skin-tone variant is another character) is 👍 or 👎.
NowPlayingVotes nowPlayingVotesOf(const std::optional<DJEvent> &event, const QList<GuestMessage> &messages);

// What an OverlayFeed works with; each lives at least as long as it.
struct OverlayFeedParts {
    OverlayServerApi &overlayServer;
    SettingsStore &settings;         // the configuration is stored in the settings
    const EventSession &session;     // the event and guests the overlay shows
    const MessageStore &messageStore; // the votes on the playing track
};

// What the streaming overlay shows and how: its configuration, the overlay
// server it runs on, and the state a newly connected overlay starts from.
// One instance, owned by AppStore.
//
// Assigning overlayConfig also hands it to the overlay server and stores it,
// whether or not the value changed.
class OverlayFeed : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The live store owns the one overlay feed.")
    Q_PROPERTY(jukora::OverlayConfig overlayConfig READ overlayConfig WRITE setOverlayConfig NOTIFY overlayConfigChanged) // the overlay's configuration

public:
    // Takes the configuration from the settings; starts nothing and saves nothing.
    explicit OverlayFeed(OverlayFeedParts parts, QObject *parent = nullptr);

    OverlayServerApi &overlayServer() const { return m_parts.overlayServer; }

    const OverlayConfig &overlayConfig() const { return m_overlayConfig; }
    void setOverlayConfig(const OverlayConfig &config);

    // Starts, updates or stops the overlay server after overlayConfig changed.
    void updateOverlayConfig();
    OverlayEvent makeOverlayInitialState() const;

    // Sends an event to every overlay.
    void broadcast(const OverlayEvent &event);
    NowPlayingVotes nowPlayingVotes() const;
    // Sends the votes when the overlay shows them and runs.
    void pushNowPlayingVotes();

Q_SIGNALS:
    void overlayConfigChanged();

private:
    void applyOverlayConfig();

    OverlayFeedParts m_parts;
    OverlayConfig m_overlayConfig;
};

} // namespace jukora::live
