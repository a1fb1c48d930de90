/*
 * Backs the contests screen: it turns the service's list, its error text and a loading flag into
 * one pane state, and holds the selection and the rename in progress. Service signals are passed
 * on as this object's own, so values computed on read, such as listState() and
 * hasSelectedContest(), are read again when the list changes. Rename, duplicate and delete run as
 * coroutines whose tasks are dropped by the caller. Code that runs after an await reaches the view
 * through a QPointer, since the screen may be gone by then.
 */
#include "ContestView.h"

#include "model/LocalizedString.h"
#include "model/TextTrim.h"
#include "webservice/APIClient.h"

namespace jukora::contests {

using webservice::ApiStatus;

ContestView::ContestView(QObject *parent)
    : QObject(parent)
    , m_list(new ContestListModel(this))
{
}

void ContestView::setSettings(SettingsStore *settings)
{
    // Nothing is connected or announced when reset() returns false.
    if (!m_settings.reset(settings))
        return;
    m_settings.connect(&SettingsStore::changed, &ContestView::eventIdChanged);
    Q_EMIT settingsChanged();
    Q_EMIT eventIdChanged();
}

void ContestView::setService(ContestService *service)
{
    if (m_service == service)
        return;
    // Without this, the previous service would go on triggering this view's signals.
    for (const auto &c : std::as_const(m_serviceConnections))
        disconnect(c);
    m_serviceConnections.clear();
    m_service = service;
    m_list->follow(service);
    if (service) {
        // The selected id stays the same here, but hasSelectedContest() depends on the list: it
        // turns false once the selected contest is gone from it.
        m_serviceConnections.append(connect(service, &ContestService::contestsChanged, this, [this] {
            Q_EMIT selectionChanged();
            Q_EMIT listStateChanged();
        }));
        m_serviceConnections.append(
            connect(service, &ContestService::errorMessageChanged, this, &ContestView::listStateChanged));
    }
    Q_EMIT serviceChanged();
    Q_EMIT selectionChanged();
    Q_EMIT listStateChanged();
}

QString ContestView::eventId() const
{
    return m_settings ? m_settings->current().activeEventId : QString();
}

void ContestView::setShowCreate(bool on)
{
    if (m_showCreate == on)
        return;
    m_showCreate = on;
    Q_EMIT showCreateChanged();
}

void ContestView::setSelectedContestId(const QString &id)
{
    if (m_selectedContestId == id)
        return;
    m_selectedContestId = id;
    Q_EMIT selectionChanged();
}

bool ContestView::hasSelectedContest() const
{
    return m_service && !m_selectedContestId.isEmpty() && m_service->find(m_selectedContestId);
}

void ContestView::setLoading(bool on)
{
    if (m_isLoading == on)
        return;
    m_isLoading = on;
    Q_EMIT isLoadingChanged();
    // listState() tests the loading flag first, so it changes along with it.
    Q_EMIT listStateChanged();
}

// The order decides: loading wins, then any contests, then the error. With two contests and an
// error text the result is 3 (list); with no contests and the same text it is 2 (failed).
int ContestView::listState() const
{
    if (m_isLoading)
        return int(ListState::loading);
    if (m_service && !m_service->contests().isEmpty())
        return int(ListState::list);
    // An empty pane after a failed load says why, never "no contests yet".
    return int(m_service && !m_service->errorMessage().isEmpty() ? ListState::failed : ListState::empty);
}

QString ContestView::listError() const
{
    return m_service ? m_service->errorMessage() : QString();
}

void ContestView::setRenameText(const QString &text)
{
    if (m_renameText == text)
        return;
    m_renameText = text;
    Q_EMIT renamingChanged();
}

QCoro::Task<> ContestView::load()
{
    QPointer<ContestService> service = m_service;
    if (!service)
        co_return;
    // Taken before the await, because this may be destroyed while the load is running.
    QPointer<ContestView> self(this);
    // The indicator stands in for an empty list only.
    setLoading(service->contests().isEmpty());
    co_await service->loadContests();
    if (self)
        self->setLoading(false);
}

void ContestView::startRename(const QString &contestId)
{
    const ContestDTO *c = m_service ? m_service->find(contestId) : nullptr;
    if (!c)
        return;
    // Both fields are written directly so that one signal announces them together. An unknown id
    // returns earlier and leaves a rename in progress untouched.
    m_renameText = c->title;
    m_renamingContestId = contestId;
    Q_EMIT renamingChanged();
}

namespace {

// A QCoro task starts at once and keeps running when its Task object is dropped, so the caller
// need not wait.
QCoro::Task<> ignoreStatus(QCoro::Task<ApiStatus> task)
{
    co_await std::move(task);
}

// The parameters are taken by value: the coroutine's own copies stay valid after the caller has
// returned.
QCoro::Task<> duplicateIgnoringResult(QPointer<ContestService> service, QString contestId)
{
    if (service)
        co_await service->duplicate(contestId);
}

QCoro::Task<> removeThenDeselect(QPointer<ContestService> service, QPointer<ContestView> view, QString contestId)
{
    if (service)
        co_await service->remove(contestId);
    // Cleared whether the deletion succeeded or not.
    if (view && view->selectedContestId() == contestId)
        view->setSelectedContestId(QString());
}

} // namespace

void ContestView::saveRename()
{
    if (m_renamingContestId.isEmpty())
        return;
    // A title that is empty after trimming sends no request, and the rename simply ends with the
    // old title kept.
    const QString title = trimmedOfSpacesAndTabs(m_renameText);
    if (!title.isEmpty() && m_service)
        ignoreStatus(m_service->rename(m_renamingContestId, title));
    endRename();
}

void ContestView::endRename()
{
    if (m_renamingContestId.isEmpty())
        return;
    m_renamingContestId.clear();
    Q_EMIT renamingChanged();
}

void ContestView::duplicate(const QString &contestId)
{
    duplicateIgnoringResult(m_service, contestId);
}

void ContestView::remove(const QString &contestId)
{
    removeThenDeselect(m_service, this, contestId);
}

bool ContestView::canDelete(const QString &contestId) const
{
    const ContestDTO *c = m_service ? m_service->find(contestId) : nullptr;
    return c && !c->isActive;
}

void ContestView::contestCreated(const ContestDTO &contest)
{
    // hasSelectedContest() stays false until the service's list holds this id.
    setSelectedContestId(contest.id);
}

QString ContestView::text(const QString &key) const
{
    return systemLocalizedString(key);
}

} // namespace jukora::contests

#include "moc_ContestView.cpp"

// The moc output of the library's header-only types compiles here, in a batch
// that reads their headers already, not in a compiler run of its own.
#include "moc_ContestServiceType.cpp"
