/*
 * Keeps the row model of a request tab in step with the request desk, session, deck and settings.
 * Each setter does nothing when the object is unchanged; otherwise it announces the change and
 * calls refresh(). That rebuilds all rows from listed(), lets the subclass change them in
 * decorate() before the model gets them, and ends with onRefreshed().
 */
#include "CompactRequestListTab.h"

#include "ConsoleRules.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/RequestStore.h"

namespace jukora::console {

CompactRequestListTab::CompactRequestListTab(QObject *parent)
    : QObject(parent)
    , m_rows(new RequestRowsModel(this))
{
    connect(m_rows, &RequestRowsModel::countChanged, this, &CompactRequestListTab::isEmptyChanged);
}

void CompactRequestListTab::setRequests(live::RequestDesk *requests)
{
    if (!m_requests.reset(requests))
        return;
    if (requests)
        m_requests.keep(connect(requests->requestStore(), &live::RequestStore::requestsChanged, this,
                                &CompactRequestListTab::refresh));
    m_requests.connect(&live::RequestDesk::exportedRequestIdsChanged, &CompactRequestListTab::refresh);
    Q_EMIT requestsChanged();
    refresh();
}

void CompactRequestListTab::setSession(live::EventSession *session)
{
    if (!m_session.reset(session))
        return;
    Q_EMIT sessionChanged();
    refresh();
}

void CompactRequestListTab::setDeck(live::DeckHandOff *deck)
{
    if (!m_deck.reset(deck))
        return;
    if (deck)
        m_deck.keep(deck->djManager().connectChanged(this, [this] {
            // Rows depend on the deck only through this yes or no, so a change that leaves it as
            // it was does not rebuild them.
            if (m_deck && eventDeckReady(settingsInUse(), m_deck->djManager()) != m_deckReady)
                refresh();
        }));
    Q_EMIT deckChanged();
    refresh();
}

void CompactRequestListTab::setSettings(SettingsStore *settings)
{
    if (!m_settings.reset(settings))
        return;
    m_settings.connect(&SettingsStore::changed, &CompactRequestListTab::refresh);
    Q_EMIT settingsChanged();
    refresh();
}

const AppSettings &CompactRequestListTab::settingsInUse() const
{
    return m_settings ? m_settings->current() : AppSettings::defaults();
}

void CompactRequestListTab::refresh()
{
    // Subclasses use m_requests in listed() without a check, so it must not be called without a
    // desk. onRefreshed() still runs, letting them reset what they derive.
    if (!m_requests) {
        m_rows->setRows({});
        onRefreshed();
        return;
    }
    m_deckReady = m_deck && eventDeckReady(settingsInUse(), m_deck->djManager());
    QList<RequestRowFields> rows = buildRequestRows(listed(), {}, m_session.paths(), m_deckReady);
    decorate(rows);
    m_rows->setRows(std::move(rows));
    onRefreshed();
}

} // namespace jukora::console

#include "moc_CompactRequestListTab.cpp"
