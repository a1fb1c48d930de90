/*
 * Renders an overlay configuration into a temporary HTML file, publishes its address for a web
 * view, and exchanges events and drag results with the page shown there. Changes in the designer
 * arrive through configChanged, which calls render unless nothing but positions differs. Sample
 * events leave as script text through scriptRequested, and the auto preview also passes them to
 * the running server. Drags travel the other way: the bridge object hands them to positionUpdate,
 * which checks them before applyPositionUpdate writes them into the designer. The auto preview is
 * a queue of events, m_cycle, emptied one event per timer step.
 */
#include "OverlayPreviewPane.h"

#include "OverlayEventJson.h"
#include "OverlayPage.h"
#include "OverlayServer.h"
#include "OverlayView.h"

#include "live/OverlayFeed.h"
#include "model/LocalizedString.h"
#include "model/Tr.h"

#include <QFile>

namespace jukora::overlay {

namespace {

struct TestSong {
    const char *title;
    const char *artist;
};
constexpr TestSong kTestSongs[] = {{"Blinding Lights", "The Weeknd"},
                                   {"Levitating", "Dua Lipa"},
                                   {"One More Time", "Daft Punk"},
                                   {"Titanium", "David Guetta ft. Sia"},
                                   {"Don't Start Now", "Dua Lipa"}};
struct TestRequest {
    const char *title;
    const char *artist;
    const char *guest;
};
constexpr TestRequest kTestRequests[] = {{"Mr. Brightside", "The Killers", "Anna"},
                                         {"Wake Me Up", "Avicii", "Jonas"},
                                         {"Dancing Queen", "ABBA", "Lea"},
                                         {"Sweet Caroline", "Neil Diamond", "Max"}};
// The auto preview's sample messages, in the interface language.
const char *const kTestBroadcastKeys[] = {"overlay_sample_broadcast_1", "overlay_sample_broadcast_2",
                                          "overlay_sample_broadcast_3"};

live::OverlayEvent nowPlayingEvent(int n)
{
    // The 5 is the row count of kTestSongs, written out by hand, so a row added or removed must
    // change it too. Song 6 gives row 1; n must not be negative.
    const TestSong &song = kTestSongs[n % 5];
    live::OverlayEvent e;
    e.type = live::OverlayEventType::nowPlaying;
    e.title = QString::fromUtf8(song.title);
    e.artist = QString::fromUtf8(song.artist);
    return e;
}

live::OverlayEvent votesEvent(qint64 up, qint64 down)
{
    live::OverlayEvent e;
    e.type = live::OverlayEventType::nowPlayingVotes;
    e.upVotes = up;
    e.downVotes = down;
    return e;
}

live::OverlayEvent requestEvent(int m)
{
    // As with the songs, the 4 must follow the row count of kTestRequests; request 5 gives row 1.
    const TestRequest &request = kTestRequests[m % 4];
    live::OverlayEvent e;
    e.type = live::OverlayEventType::requestAccepted;
    e.title = QString::fromUtf8(request.title);
    e.artist = QString::fromUtf8(request.artist);
    e.guestName = QString::fromUtf8(request.guest);
    return e;
}

live::OverlayEvent broadcastEvent(const QString &content)
{
    live::OverlayEvent e;
    e.type = live::OverlayEventType::broadcast;
    e.content = content;
    return e;
}

// Indexed directly by the integer value of m_resolution, so the rows must stay in the order of the
// OverlayPreviewResolution values. resolutionKeys lists the labels in this same order.
constexpr struct {
    int width;
    int height;
    const char *key;
} kCanvas[] = {{1280, 720, "overlay_res_720p"},
               {1920, 1080, "overlay_res_1080p"},
               {2560, 1440, "overlay_res_1440p"},
               {3840, 2160, "overlay_res_4k"}};

// A configuration with another one's custom positions.
OverlayConfig withPositionsOf(OverlayConfig config, const OverlayConfig &from)
{
    // The copy serves a comparison in configChanged: if the last rendered configuration equals the
    // new one after taking over its positions, nothing but positions changed. A widget moved from
    // 10 to 50 compares equal this way, while a new colour does not. A custom position added to
    // the configuration needs its line here, or dragging that widget would reload the page. Scales
    // are left out on purpose of this comparison.
    config.nowPlayingCustomX = from.nowPlayingCustomX;
    config.nowPlayingCustomY = from.nowPlayingCustomY;
    config.requestCustomX = from.requestCustomX;
    config.requestCustomY = from.requestCustomY;
    config.broadcastCustomX = from.broadcastCustomX;
    config.broadcastCustomY = from.broadcastCustomY;
    config.guestCountCustomX = from.guestCountCustomX;
    config.guestCountCustomY = from.guestCountCustomY;
    config.sponsorCustomX = from.sponsorCustomX;
    config.sponsorCustomY = from.sponsorCustomY;
    return config;
}

// One flag for the whole process. The property that exposes it is CONSTANT and has no change
// signal, so it has to be set before QML reads it.
bool g_webViewAvailable = false;

} // namespace

bool OverlayPreviewPane::webViewAvailable()
{
    return g_webViewAvailable;
}

void OverlayPreviewPane::setWebViewAvailable(bool available)
{
    g_webViewAvailable = available;
}

// Wraps the client script and the attach call in one function, which keeps the script's own
// declarations out of the page's global scope. The script looks up channel.objects.preview, so the
// bridge must be registered under the name "preview". Returns an empty string when the resource
// cannot be opened.
QString OverlayPreviewPane::hostScript()
{
    // The web channel's client script ships inside Qt WebChannel's resources.
    QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!client.open(QIODevice::ReadOnly))
        return QString();
    return QStringLiteral("(function () {\n") + QString::fromUtf8(client.readAll())
        + QStringLiteral("\nnew QWebChannel(qt.webChannelTransport, function (channel) {\n"
                         "  if (window.__jkAttachPreviewHost)\n"
                         "    window.__jkAttachPreviewHost(function (m) { channel.objects.preview.positionUpdate(m); });\n"
                         "});\n})();\n");
}

// What the page in the web view may call: only the place of a dragged widget.
// The page never sees the pane, the designer or anything they reach.
class OverlayPreviewBridge final : public QObject {
    Q_OBJECT

public:
    explicit OverlayPreviewBridge(OverlayPreviewPane &pane);
    // Must stay invokable: the web channel offers the page only what the meta-object system
    // exposes.
    Q_INVOKABLE void positionUpdate(const QVariantMap &message);

private:
    // A plain reference is enough, because the pane owns the bridge through m_bridge and so
    // outlives it.
    OverlayPreviewPane &m_pane;
};

OverlayPreviewBridge::OverlayPreviewBridge(OverlayPreviewPane &pane) : m_pane(pane) {}

void OverlayPreviewBridge::positionUpdate(const QVariantMap &message)
{
    m_pane.positionUpdate(message);
}

OverlayPreviewPane::OverlayPreviewPane(QObject *parent)
    : QObject(parent)
    , m_bridge(std::make_unique<OverlayPreviewBridge>(*this))
{
    m_autoTimer.setSingleShot(true);
    connect(&m_autoTimer, &QTimer::timeout, this, &OverlayPreviewPane::autoPreviewStep);
    // The page's labels follow the interface language.
    connect(&Tr::instance(), &Tr::languageChanged, this, [this] {
        // Works on a copy, because render assigns m_lastRendered while it still has its argument
        // by reference. Before the first render there is nothing to refresh.
        if (const std::optional<OverlayConfig> shown = m_lastRendered)
            render(*shown);
    });
}

// Defined here, where OverlayPreviewBridge is a complete type, as the unique_ptr that deletes it
// requires.
OverlayPreviewPane::~OverlayPreviewPane() = default;

QObject *OverlayPreviewPane::channelObject() const
{
    return m_bridge.get();
}

void OverlayPreviewPane::setDesigner(OverlayView *designer)
{
    // Leaves early for the same designer, which also prevents a second connection to
    // configChanged. Setting a designer does not render by itself; that waits for appear, a
    // resolution change or the designer's next change.
    if (m_designer == designer)
        return;
    if (m_designer)
        m_designer->disconnect(this);
    m_designer = designer;
    if (m_designer)
        connect(m_designer, &OverlayView::configChanged, this, &OverlayPreviewPane::configChanged);
    Q_EMIT designerChanged();
}

void OverlayPreviewPane::appear()
{
    if (m_designer)
        render(m_designer->config());
}

void OverlayPreviewPane::leaveScreen()
{
    m_autoTimer.stop();
    m_cycle.clear();
}

void OverlayPreviewPane::setResolution(int resolution)
{
    // Keeps m_resolution within kCanvas, which canvasWidth and canvasHeight index without a check
    // of their own. With four rows, 0 to 3 are accepted.
    if (resolution < 0 || resolution >= int(std::size(kCanvas)) || resolution == int(m_resolution))
        return;
    m_resolution = OverlayPreviewResolution(resolution);
    Q_EMIT resolutionChanged();
    if (m_designer)
        render(m_designer->config());
}

int OverlayPreviewPane::canvasWidth() const
{
    return kCanvas[int(m_resolution)].width;
}

int OverlayPreviewPane::canvasHeight() const
{
    return kCanvas[int(m_resolution)].height;
}

QString OverlayPreviewPane::sizeCaption() const
{
    // The second row gives "1920 × 1080px".
    return QStringLiteral("%1 \u00D7 %2px").arg(canvasWidth()).arg(canvasHeight());
}

QStringList OverlayPreviewPane::resolutionKeys() const
{
    QStringList keys;
    for (const auto &canvas : kCanvas)
        keys << QString::fromLatin1(canvas.key);
    return keys;
}

void OverlayPreviewPane::setShowCheckerboard(bool show)
{
    if (m_showCheckerboard == show)
        return;
    m_showCheckerboard = show;
    Q_EMIT showCheckerboardChanged();
}

void OverlayPreviewPane::render(const OverlayConfig &config)
{
    // The page goes through a file: a large sponsor logo makes it too big to
    // hand to the web view inline, and a file address keeps the page's own
    // socket closed.
    if (m_pages.isValid()) {
        // The counter makes each address new, so the web view sees a changed URL and loads the
        // page even if the configuration is the same. The third render writes overlay-3.html.
        const QString path = m_pages.filePath(QStringLiteral("overlay-%1.html").arg(++m_renderCount));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(generateOverlayHTML(config).toUtf8());
            // Closed before the address is announced, so that the web view finds the complete page
            // on disk.
            file.close();
            // Only the newest page is needed. On the first render this names overlay-0.html, which
            // was never written, and the failed removal does no harm.
            QFile::remove(m_pages.filePath(QStringLiteral("overlay-%1.html").arg(m_renderCount - 1)));
            m_pageUrl = QUrl::fromLocalFile(path);
            Q_EMIT pageUrlChanged();
        }
    }
    // The baseline for the next comparison in configChanged and the configuration drawn again
    // after a language change.
    m_lastRendered = config;
}

void OverlayPreviewPane::configChanged()
{
    if (!m_designer)
        return;
    const OverlayConfig &config = m_designer->config();
    // Moves alone never reload: the page already shows the widget where it was dropped.
    if (m_lastRendered && withPositionsOf(*m_lastRendered, config) == config)
        return;
    render(config);
}

QString OverlayPreviewPane::eventScript(const live::OverlayEvent &event)
{
    // A page still loading (the preview starting, a new design) has no
    // handler yet: the event is dropped there, not an error.
    return QStringLiteral("if (typeof window.__jkHandleEvent === 'function') window.__jkHandleEvent(")
        + QString::fromUtf8(encodeOverlayEvent(event)) + QStringLiteral(");");
}

void OverlayPreviewPane::sendTestEvent(const live::OverlayEvent &event, bool toServer)
{
    // The page in the web view gets the event in any case; the checks below concern the server
    // alone.
    Q_EMIT scriptRequested(eventScript(event));
    if (!toServer || !m_designer || !m_designer->overlayFeed())
        return;
    live::OverlayServerApi &server = m_designer->overlayFeed()->overlayServer();
    if (server.isRunning())
        server.broadcast(event, true);
}

void OverlayPreviewPane::sendTestNowPlaying()
{
    sendTestEvent(nowPlayingEvent(0), false);
    sendTestEvent(votesEvent(24, 5), false);
}

void OverlayPreviewPane::sendTestRequest()
{
    sendTestEvent(requestEvent(0), false);
}

void OverlayPreviewPane::sendTestBroadcast()
{
    sendTestEvent(broadcastEvent(localizedString(QStringLiteral("overlay_test_broadcast_text"))), false);
}

void OverlayPreviewPane::positionUpdate(const QVariantMap &message)
{
    const QVariant widget = message.value(QStringLiteral("widget"));
    const QVariant x = message.value(QStringLiteral("x"));
    const QVariant y = message.value(QStringLiteral("y"));
    // A number from the page may arrive as a floating point or an integer variant, so all three
    // types are accepted. A missing entry is an invalid variant and fails the test, which drops
    // the message if it was x, y or the widget.
    const auto isNumber = [](const QVariant &v) {
        return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong;
    };
    if (widget.typeId() != QMetaType::QString || !isNumber(x) || !isNumber(y))
        return;
    const QVariant scale = message.value(QStringLiteral("scale"));
    applyPositionUpdate(widget.toString(), x.toDouble(), y.toDouble(), isNumber(scale) ? scale.toDouble() : -1);
}

void OverlayPreviewPane::applyPositionUpdate(const QString &widget, double x, double y, double scale)
{
    // Maps the page's element ids to the start of the configuration field names. A drag of
    // "w-request" to 120, 40 sets requestCustomX to 120 and requestCustomY to 40; an id not listed
    // here changes nothing.
    static const QHash<QString, QString> prefixes = {{QStringLiteral("w-nowplaying"), QStringLiteral("nowPlaying")},
                                                     {QStringLiteral("w-request"), QStringLiteral("request")},
                                                     {QStringLiteral("w-broadcast"), QStringLiteral("broadcast")},
                                                     {QStringLiteral("w-guestcount"), QStringLiteral("guestCount")},
                                                     {QStringLiteral("w-sponsor"), QStringLiteral("sponsor")}};
    const QString prefix = prefixes.value(widget);
    if (prefix.isEmpty() || !m_designer)
        return;
    // A negative x marks a resize: the scale is stored, and the position stays as it was.
    if (x < 0) {
        m_designer->set(prefix + QStringLiteral("Scale"), scale);
        return;
    }
    m_designer->set(prefix + QStringLiteral("CustomX"), x);
    m_designer->set(prefix + QStringLiteral("CustomY"), y);
}

void OverlayPreviewPane::setAutoPreview(bool on)
{
    if (m_autoPreview == on)
        return;
    // Set before startAutoPreview, since autoPreviewStep returns at once while the flag is false.
    // If no widget is enabled, that first step switches the flag off again and a second change
    // signal follows.
    m_autoPreview = on;
    Q_EMIT autoPreviewChanged();
    if (on)
        startAutoPreview();
    else
        stopAutoPreview();
}

void OverlayPreviewPane::startAutoPreview()
{
    stopAutoPreview();
    // The guest count is sent once at the start and is not part of the repeating cycle.
    if (m_designer && m_designer->config().showGuestCount) {
        live::OverlayEvent guests;
        guests.type = live::OverlayEventType::guestCount;
        guests.guestCount = 42;
        sendTestEvent(guests, true);
    }
    // Each start begins again with the first samples; the counters otherwise run on from one cycle
    // to the next.
    m_songs = m_requests = m_broadcasts = 0;
    autoPreviewStep();
}

void OverlayPreviewPane::stopAutoPreview()
{
    m_autoTimer.stop();
    m_cycle.clear();
}

QList<live::OverlayEvent> OverlayPreviewPane::autoPreviewCycle()
{
    QList<live::OverlayEvent> cycle;
    if (!m_designer)
        return cycle;
    const OverlayConfig &c = m_designer->config();
    if (c.showNowPlaying) {
        cycle << nowPlayingEvent(m_songs);
        // The votes grow with the song counter: 18 up and 4 down for the first song, 24 and 6 for
        // the third. They follow the song event because they belong to the song just shown.
        if (c.showNowPlayingVotes)
            cycle << votesEvent(18 + 3 * m_songs, 4 + m_songs);
        ++m_songs;
    }
    if (c.showRequestAccepted)
        cycle << requestEvent(m_requests++);
    if (c.showBroadcast)
        cycle << broadcastEvent(localizedString(QString::fromLatin1(kTestBroadcastKeys[m_broadcasts++ % 3])));
    // Empty when there is no designer or when none of the three widgets is enabled;
    // autoPreviewStep takes that as the signal to stop.
    return cycle;
}

void OverlayPreviewPane::autoPreviewStep()
{
    if (!m_autoPreview)
        return;
    // The configuration is read again only when the queue runs out, so a widget switched on or off
    // counts from the next cycle.
    if (m_cycle.isEmpty()) {
        m_cycle = autoPreviewCycle();
        if (m_cycle.isEmpty()) {
            // Nothing to show: the switch turns itself off.
            m_autoPreview = false;
            Q_EMIT autoPreviewChanged();
            return;
        }
    }
    sendTestEvent(m_cycle.takeFirst(), true);
    // The timer is single shot and armed anew by each step, so stopping it ends the preview. With
    // all three widgets and votes on, a cycle has four events and lasts 16 seconds.
    m_autoTimer.start(kAutoPreviewStepMs);
}

} // namespace jukora::overlay

#include "OverlayPreviewPane.moc"
#include "moc_OverlayPreviewPane.cpp"
