/*
 * Builds the sidebar's sections anew on each read and keeps no copy of the rows. Changes of the
 * session, the request and message stores and the guide are passed on as rowsChanged, upon which a
 * reader fetches the list again through sections and sectionsFor. The selection goes its own way:
 * it is held by the navigation state, read by selected and written by select, both translating
 * between enum values and their key names.
 */
#include "SidebarView.h"

#include "OnboardingGuideManager.h"
#include "live/EventSession.h"
#include "live/MessageStore.h"
#include "live/NavigationState.h"
#include "live/RequestStore.h"
#include "platform/SymbolIcons.h"

#include <QMetaEnum>

namespace jukora::app {

live::NavigationState *SidebarView::navigation() const
{
    return m_navigation.get();
}

live::EventSession *SidebarView::session() const
{
    return m_session.get();
}

live::RequestStore *SidebarView::requestStore() const
{
    return m_requestStore.get();
}

live::MessageStore *SidebarView::messageStore() const
{
    return m_messageStore.get();
}

using platform::symbols::sfSymbol;

SidebarView::SidebarView(QObject *parent)
    : QObject(parent)
{
}

// Depends on its arguments alone. Only the console section gains or loses rows; in the others
// nothing but the glow can vary.
QList<SidebarView::Section> SidebarView::sectionsFor(bool eventActive, qint64 pending, qint64 unread,
                                                    const std::optional<QString> &guideDestination)
{
    // The destination must match a key of live::NavigationItem letter for letter, since select
    // looks it up by that name and ignores unknown ones. A row passed false for glowCapable stays
    // dark even when the guide names it.
    const auto row = [&](const char *title, QStringView icon, const char *destination, bool glowCapable) {
        Row r;
        r.title = QString::fromUtf8(title);
        r.icon = icon.toString();
        r.destination = QString::fromLatin1(destination);
        // With the guide on "events" just that row glows; with no guide destination none does.
        r.glows = glowCapable && guideDestination && *guideDestination == r.destination;
        return r;
    };
    Section console {QStringLiteral("section_console"), {row("nav_dashboard", sfSymbol(u"square.grid.2x2"), "dashboard", true)}};
    // The requests and messages rows exist only for an event that is online.
    if (eventActive) {
        // The count is stored even when it is zero. With 3 pending and 0 unread, requests carries
        // a red 3 and messages an orange 0, which is not to be shown.
        Row requests = row("nav_requests", sfSymbol(u"music.note.list"), "requests", true);
        requests.badge = pending;
        requests.badgeColor = QStringLiteral("red");
        Row messages = row("nav_messages", sfSymbol(u"message"), "messages", true);
        messages.badge = unread;
        messages.badgeColor = QStringLiteral("orange");
        console.rows << requests << messages;
    }
    return {
        console,
        {QStringLiteral("section_library"),
         {row("nav_library", sfSymbol(u"music.quarternote.3"), "library", true),
          row("nav_playlists", sfSymbol(u"star"), "playlists", true),
          row("nav_import", sfSymbol(u"square.and.arrow.down"), "musikImport", true)}},
        {QStringLiteral("section_dj"), {row("nav_profiles", sfSymbol(u"person.crop.rectangle.stack"), "profiles", true)}},
        {QStringLiteral("section_events"),
         {row("nav_events", sfSymbol(u"calendar"), "events", true),
          row("nav_statistics", sfSymbol(u"chart.bar"), "statistics", true),
          row("nav_web_console", sfSymbol(u"globe"), "webConsole", true),
          row("nav_moderation", sfSymbol(u"shield.lefthalf.filled"), "moderation", true),
          row("nav_overlay", sfSymbol(u"play.rectangle.on.rectangle"), "overlay", false),
          row("nav_contests", sfSymbol(u"gift.fill"), "contests", false),
          row("nav_ad_manager", sfSymbol(u"megaphone.fill"), "adManager", false),
          row("nav_media", sfSymbol(u"photo.on.rectangle.angled"), "media", false)}},
        {QString(), {row("nav_settings", sfSymbol(u"gear"), "settings", true)}},
    };
}

void SidebarView::setNavigation(live::NavigationState *navigation)
{
    if (!m_navigation.reset(navigation))
        return;
    // The state's signal is passed straight on, so a selection made elsewhere also reaches the
    // sidebar.
    m_navigation.connect(&live::NavigationState::selectedNavigationChanged, &SidebarView::selectedChanged);
    Q_EMIT navigationChanged();
    // A different navigation state may hold a different selection, so the selection is announced
    // along with the object.
    Q_EMIT selectedChanged();
}

void SidebarView::setSession(live::EventSession *session)
{
    if (!m_session.reset(session))
        return;
    // The event decides whether the requests and messages rows exist, so its change can alter the
    // number of rows, not just their content.
    m_session.connect(&live::EventSession::eventChanged, &SidebarView::rowsChanged);
    Q_EMIT sessionChanged();
    Q_EMIT rowsChanged();
}

void SidebarView::setRequestStore(live::RequestStore *requestStore)
{
    if (!m_requestStore.reset(requestStore))
        return;
    m_requestStore.connect(&live::RequestStore::requestsChanged, &SidebarView::rowsChanged);
    Q_EMIT requestStoreChanged();
    Q_EMIT rowsChanged();
}

void SidebarView::setMessageStore(live::MessageStore *messageStore)
{
    if (!m_messageStore.reset(messageStore))
        return;
    m_messageStore.connect(&live::MessageStore::messagesChanged, &SidebarView::rowsChanged);
    Q_EMIT messageStoreChanged();
    Q_EMIT rowsChanged();
}

void SidebarView::setGuide(OnboardingGuideManager *guide)
{
    if (!m_guide.reset(guide))
        return;
    // A new step can move the glow to another row, which readers learn only by fetching the rows
    // again.
    m_guide.connect(&OnboardingGuideManager::currentStepChanged, &SidebarView::rowsChanged);
    Q_EMIT guideChanged();
    Q_EMIT rowsChanged();
}

// A missing source counts as its quiet state: no session or no event means offline, and no store
// means a count of zero.
QList<SidebarView::Section> SidebarView::sections() const
{
    const bool active = m_session && m_session->event() && m_session->event()->isActive;
    const qint64 pending = m_requestStore ? m_requestStore->pendingRequests().size() : 0;
    const qint64 unread = m_messageStore ? m_messageStore->unreadCount() : 0;
    // Stays empty without a guide or without a current step, and then no row glows.
    std::optional<QString> guided;
    if (m_guide) {
        if (const auto step = m_guide->currentStep())
            guided = step->navigation;
    }
    return sectionsFor(active, pending, unread, guided);
}

// Row and Section are plain structs that QML cannot read, so they are copied into maps. The key
// names are what QML looks up: renaming one here breaks the delegates that use it.
QVariantList SidebarView::sectionsValue() const
{
    QVariantList out;
    for (const Section &section : sections()) {
        QVariantList rows;
        for (const Row &r : section.rows) {
            rows.append(QVariantMap {{QStringLiteral("title"), r.title},
                                     {QStringLiteral("icon"), r.icon},
                                     {QStringLiteral("destination"), r.destination},
                                     {QStringLiteral("badge"), r.badge},
                                     {QStringLiteral("badgeColor"), r.badgeColor},
                                     {QStringLiteral("glows"), r.glows}});
        }
        out.append(QVariantMap {{QStringLiteral("title"), section.title}, {QStringLiteral("rows"), rows}});
    }
    return out;
}

QString SidebarView::selected() const
{
    // Without a navigation state the dashboard is reported as selected, though select has nothing
    // to write to.
    if (!m_navigation)
        return QStringLiteral("dashboard");
    return QString::fromLatin1(QMetaEnum::fromType<live::NavigationItem>().valueToKey(int(m_navigation->selectedNavigation())));
}

// Emits nothing itself: selectedChanged follows from the navigation state's own signal, connected
// in setNavigation.
void SidebarView::select(const QString &destination)
{
    if (!m_navigation)
        return;
    bool ok = false;
    // The temporary byte array lives until the end of this full expression, so the pointer stays
    // valid for the lookup. A failed lookup returns -1, which must not be cast to a
    // NavigationItem, hence the test of ok.
    const int value = QMetaEnum::fromType<live::NavigationItem>().keyToValue(destination.toLatin1().constData(), &ok);
    if (ok)
        m_navigation->setSelectedNavigation(live::NavigationItem(value));
}

} // namespace jukora::app

#include "moc_SidebarView.cpp"
