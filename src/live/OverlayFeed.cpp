// OverlayFeed: the overlay's configuration, its server and the votes it shows.

#include "live/OverlayFeed.h"

#include "live/AppStoreLog.h"
#include "live/EventSession.h"
#include "live/MessageStore.h"

#include "model/Json.h"
#include "model/SettingsStore.h"
#include "model/StoredDocument.h"

#include <QPointer>
#include <QTextBoundaryFinder>

namespace jukora::live {

namespace {

// Both thumbs lie outside the Basic Multilingual Plane, so each takes two UTF-16 units and cannot
// be matched against a single QChar.
const QString kThumbsUp = QStringLiteral("\U0001F44D");
const QString kThumbsDown = QStringLiteral("\U0001F44E");

// The first user-perceived character: an emoji with a skin-tone modifier or a
// joined sequence is one character, not its base emoji.
QStringView firstGrapheme(const QString &text)
{
    if (text.isEmpty())
        return {};
    // The result is a view into text, so the caller's string must outlive it. A negative boundary
    // means the finder found none, and the whole text then counts as one character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return QStringView(text).left(end < 0 ? text.size() : end);
}

} // namespace

NowPlayingVotes nowPlayingVotesOf(const std::optional<DJEvent> &event, const QList<GuestMessage> &messages)
{
    NowPlayingVotes votes;
    // An empty title must stop here: contains() is true for an empty string, so every vote message
    // would otherwise count for it.
    if (!event || !event->nowPlaying || event->nowPlaying->trackTitle.isEmpty())
        return votes;
    const QString &title = event->nowPlaying->trackTitle;
    for (const GuestMessage &message : messages) {
        if (message.messageType != QLatin1String("track_vote") || !message.content.contains(title))
            continue;
        // With the title "Halo", "👍 Halo" adds one to up, while "👍🏽 Halo" yields a four-unit
        // grapheme that equals neither constant and adds nothing.
        const QStringView first = firstGrapheme(message.content);
        if (first == kThumbsUp)
            ++votes.up;
        else if (first == kThumbsDown)
            ++votes.down;
    }
    return votes;
}

OverlayFeed::OverlayFeed(OverlayFeedParts parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_overlayConfig(parts.settings.current().overlayConfig())
{
    // The service has no separate live flag: an event is live while it is online.
    connect(&m_parts.session, &EventSession::eventChanged, this, [this] {
        // With no event the switch is turned on; only an event that is present and inactive turns
        // it off.
        const std::optional<DJEvent> &event = m_parts.session.event();
        m_parts.overlayServer.setLiveDataEnabled(event ? event->isActive : true);
    });
}

void OverlayFeed::setOverlayConfig(const OverlayConfig &config)
{
    // The new value is stored before the signal, so a slot that reads overlayConfig() already sees
    // it. An equal value emits nothing but is still applied below.
    if (!(m_overlayConfig == config)) {
        m_overlayConfig = config;
        Q_EMIT overlayConfigChanged();
    }
    applyOverlayConfig();
}

void OverlayFeed::applyOverlayConfig()
{
    m_parts.overlayServer.setOverlayConfig(m_overlayConfig);
    OverlayEvent event;
    event.type = OverlayEventType::config;
    event.config = m_overlayConfig;
    m_parts.overlayServer.broadcast(event, false);

    const QByteArray data = json::encodeToBytes(m_overlayConfig);
    // A stored configuration that did not decode (the defaults stood in for
    // it) keeps its bytes, saved themes and logo included, before this write.
    const QByteArray previous = m_parts.settings.current().overlayConfigData;
    // The decode runs only when stored bytes exist and differ from the new ones. Bytes that do
    // decode are simply replaced, as the configuration in them was readable.
    if (!previous.isEmpty() && previous != data && !json::decode<OverlayConfig>(previous))
        keepUnreadableCopy(m_parts.settings.preferences(), QStringLiteral("overlayConfigData.unreadable"), previous,
                           QStringLiteral("appSettings.overlayConfigData"), QStringLiteral("[AppStore] "));
    m_parts.settings.update([&data](AppSettings &s) { s.overlayConfigData = data; });
}

void OverlayFeed::updateOverlayConfig()
{
    OverlayServerApi &server = m_parts.overlayServer;
    const bool running = server.isRunning();
    // Enabled and stopped starts the server, enabled and running refreshes it, disabled and
    // running stops it; disabled and stopped needs nothing.
    if (m_overlayConfig.enabled && !running) {
        server.setOverlayConfig(m_overlayConfig);
        // The server outlives this feed and may keep the provider, so the lambda holds a guarded
        // pointer and answers with a bare initial state once the feed is gone. Configuration and
        // provider are set before start() so that the first page to connect finds both.
        QPointer<OverlayFeed> self(this);
        server.setInitialStateProvider([self] {
            if (!self) {
                OverlayEvent empty;
                empty.type = OverlayEventType::initialState;
                return empty;
            }
            return self->makeOverlayInitialState();
        });
        if (const std::optional<QString> error = server.start(m_overlayConfig.port))
            detail::logLine(QStringLiteral("overlay server did not start: ") + *error);
    } else if (m_overlayConfig.enabled) {
        server.setOverlayConfig(m_overlayConfig);
        // This message carries the configuration alone, without track or guest count; the votes
        // follow as a message of their own.
        OverlayEvent event;
        event.type = OverlayEventType::initialState;
        event.config = m_overlayConfig;
        server.broadcast(event, false);
        pushNowPlayingVotes();
    } else if (running) {
        server.stop();
    }
}

OverlayEvent OverlayFeed::makeOverlayInitialState() const
{
    OverlayEvent event;
    event.type = OverlayEventType::initialState;
    event.config = m_overlayConfig;
    event.guestCount = m_parts.session.guestCount();
    const std::optional<DJEvent> &current = m_parts.session.event();
    // Without a playing track, title, artist and votes stay absent, whereas the guest count is set
    // regardless. When votes are shown but none were cast, they are sent as 0 and 0, not left out.
    if (current && current->nowPlaying) {
        event.title = current->nowPlaying->trackTitle;
        event.artist = current->nowPlaying->trackArtist;
        if (m_overlayConfig.showNowPlayingVotes) {
            const NowPlayingVotes votes = nowPlayingVotes();
            event.upVotes = votes.up;
            event.downVotes = votes.down;
        }
    }
    return event;
}

void OverlayFeed::broadcast(const OverlayEvent &event)
{
    m_parts.overlayServer.broadcast(event, false);
}

NowPlayingVotes OverlayFeed::nowPlayingVotes() const
{
    // Votes are recounted from the whole message list on each call, so a new track or a changed
    // list needs no counter reset.
    return nowPlayingVotesOf(m_parts.session.event(), m_parts.messageStore.messages());
}

void OverlayFeed::pushNowPlayingVotes()
{
    if (!m_overlayConfig.showNowPlaying || !m_overlayConfig.showNowPlayingVotes || !m_parts.overlayServer.isRunning())
        return;
    // The message holds totals, not increments, so a page that missed an earlier one is correct
    // again after the next.
    const NowPlayingVotes votes = nowPlayingVotes();
    OverlayEvent event;
    event.type = OverlayEventType::nowPlayingVotes;
    event.upVotes = votes.up;
    event.downVotes = votes.down;
    m_parts.overlayServer.broadcast(event, false);
}

} // namespace jukora::live

#include "moc_OverlayFeed.cpp"
