#include "SidebarView.h"

#include "OnboardingGuideManager.h"
#include "live/AppStore.h"
#include "platform/SymbolIcons.h"

#include <QMetaEnum>

namespace jukora::app {

using platform::symbols::sfSymbol;

SidebarView::SidebarView(QObject *parent)
    : QObject(parent)
{
}

QList<SidebarView::Section> SidebarView::sectionsFor(bool eventActive, qint64 pending, qint64 unread,
                                                    const std::optional<QString> &guideDestination)
{
    const auto row = [&](const char *title, QStringView icon, const char *destination, bool glowCapable) {
        Row r;
        r.title = QString::fromUtf8(title);
        r.icon = icon.toString();
        r.destination = QString::fromLatin1(destination);
        r.glows = glowCapable && guideDestination && *guideDestination == r.destination;
        return r;
    };
    Section console {QStringLiteral("section_console"), {row("nav_dashboard", sfSymbol(u"square.grid.2x2"), "dashboard", true)}};
    // The requests and messages rows exist only for an event that is online.
    if (eventActive) {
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

live::AppStore *SidebarView::store() const
{
    return m_store;
}

void SidebarView::setStore(live::AppStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    rewire();
    emit storeChanged();
}

void SidebarView::setGuide(OnboardingGuideManager *guide)
{
    if (m_guide == guide)
        return;
    m_guide = guide;
    rewire();
    emit guideChanged();
}

void SidebarView::rewire()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (m_store) {
        m_connections << connect(m_store, &live::AppStore::eventChanged, this, &SidebarView::rowsChanged)
                      << connect(m_store->requestStore(), &live::RequestStore::requestsChanged, this, &SidebarView::rowsChanged)
                      << connect(m_store->messageStore(), &live::MessageStore::messagesChanged, this, &SidebarView::rowsChanged)
                      << connect(m_store, &live::AppStore::selectedNavigationChanged, this, &SidebarView::selectedChanged);
    }
    if (m_guide)
        m_connections << connect(m_guide, &OnboardingGuideManager::currentStepChanged, this, &SidebarView::rowsChanged);
    emit rowsChanged();
    emit selectedChanged();
}

QList<SidebarView::Section> SidebarView::sections() const
{
    const bool active = m_store && m_store->event() && m_store->event()->isActive;
    const qint64 pending = m_store ? m_store->requestStore()->pendingRequests().size() : 0;
    const qint64 unread = m_store ? m_store->messageStore()->unreadCount() : 0;
    std::optional<QString> guided;
    if (m_guide) {
        if (const auto step = m_guide->currentStep())
            guided = step->navigation;
    }
    return sectionsFor(active, pending, unread, guided);
}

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
    if (!m_store)
        return QStringLiteral("dashboard");
    return QString::fromLatin1(QMetaEnum::fromType<live::AppStore::NavigationItem>().valueToKey(int(m_store->selectedNavigation())));
}

void SidebarView::select(const QString &destination)
{
    if (!m_store)
        return;
    bool ok = false;
    const int value = QMetaEnum::fromType<live::AppStore::NavigationItem>().keyToValue(destination.toLatin1().constData(), &ok);
    if (ok)
        m_store->setSelectedNavigation(live::AppStore::NavigationItem(value));
}

} // namespace jukora::app

#include "moc_SidebarView.cpp"
