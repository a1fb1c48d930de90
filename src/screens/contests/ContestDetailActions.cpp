// The detail's actions. Each runs as a task that outlives the detail: its
// service work finishes for the contest it began for, and it writes the
// detail (flags, error, notice) only while the detail exists.

#include "ContestDetailView.h"

#include "model/LocalizedString.h"
#include "platform/Clipboard.h"
#include "webservice/APIClient.h"

namespace jukora::contests {

using webservice::ApiResult;
using webservice::ApiStatus;

namespace {

// Gives the reloader a task to return when host and service are both gone, so its callers can
// always await the result.
QCoro::Task<> nothingToReload()
{
    co_return;
}

} // namespace

// Builds the reload that an action runs after its service work. It captures weak copies of host
// and service but not the detail, so it still works when the detail is gone. The host's load is
// preferred; the service's own list load is used only without a host.
std::function<QCoro::Task<>()> ContestDetailView::reloader() const
{
    return [host = m_host, service = m_service]() -> QCoro::Task<> {
        // A plain lambda: the coroutines it calls keep their own state.
        if (host)
            return host->load();
        if (service)
            return service->loadContests();
        return nothingToReload();
    };
}

namespace {

using Reload = std::function<QCoro::Task<>()>;
using Detail = QPointer<ContestDetailView>;

// Switches a contest on or off on the server, then in the service's list, then reloads. A failed
// request skips both later steps, so the list keeps its old state and the error is shown. The busy
// flag stays up until the reload is done, which keeps toggleActive from starting again in between.
QCoro::Task<> toggleTask(Detail view, QPointer<ContestService> service, QString contestId, bool on, Reload reload)
{
    webservice::APIClient &client = service->client();
    ApiStatus sent = webservice::Done {}; // demo contests run locally
    if (!ContestService::isDemo(contestId)) {
        if (on)
            sent = co_await client.activateContest(contestId);
        else
            sent = co_await client.deactivateContest(contestId);
    }
    if (!sent.ok()) {
        if (view) {
            view->setErrorMessage(sent.failure().localizedDescription());
            view->setFlag(&ContestDetailView::m_isToggling, false);
        }
        co_return;
    }
    // Checked again because the service may have been destroyed while the request was on its way.
    if (service)
        service->updateLocalActiveState(contestId, on);
    co_await reload();
    if (view)
        view->setFlag(&ContestDetailView::m_isToggling, false);
}

// The copy itself is not used beyond its status: the reload brings it into the list. After a
// failure there is no reload, only the error text and the cleared flag.
QCoro::Task<> duplicateTask(Detail view, QPointer<ContestService> service, QString contestId, Reload reload)
{
    ApiResult<ContestDTO> copy = co_await service->duplicate(contestId);
    if (!copy.ok()) {
        if (view) {
            view->setErrorMessage(copy.failure().localizedDescription());
            view->setFlag(&ContestDetailView::m_isDuplicating, false);
        }
        co_return;
    }
    co_await reload();
    if (view)
        view->setFlag(&ContestDetailView::m_isDuplicating, false);
}

// Takes no detail, since nothing is written back to it: the contest it shows may be gone by the
// time this ends.
QCoro::Task<> deleteTask(QPointer<ContestService> service, QString contestId, Reload reload)
{
    if (!service)
        co_return;
    co_await service->remove(contestId); // a failure shows through the reload
    co_await reload();
}

// Reloads only once the new round has started, and keeps the busy flag up until that reload has
// finished.
QCoro::Task<> newRoundTask(Detail view, QPointer<ContestService> service, QString contestId, Reload reload)
{
    const ApiStatus sent = co_await service->startNewRound(contestId);
    if (!sent.ok()) {
        if (view) {
            view->setErrorMessage(sent.failure().localizedDescription());
            view->setFlag(&ContestDetailView::m_isResetting, false);
        }
        co_return;
    }
    co_await reload();
    if (view)
        view->setFlag(&ContestDetailView::m_isResetting, false);
}

// A draw or a pick: the card shows the winner once the service has it in its list.
QCoro::Task<> winnerTask(Detail view, QPointer<ContestService> service, QString contestId,
                         std::optional<QString> pickedEntryId)
{
    // With an entry id this settles on that entry, and with nullopt the choice is left to the
    // service. The call finishes even if the detail is closed; only the error and the flag below
    // need the detail.
    const ApiResult<ContestWinnerDTO> winner = co_await service->drawWinner(contestId, pickedEntryId);
    if (!view)
        co_return;
    if (!winner.ok())
        view->setErrorMessage(winner.failure().localizedDescription());
    view->setFlag(&ContestDetailView::m_isDrawing, false);
}

QCoro::Task<> announceTask(Detail view, QPointer<ContestService> service, QString contestId, QString eventId,
                           QString message)
{
    // Starts out as a refusal, so a demo contest, or a service that is already gone, ends in the
    // error branch. Only a real broadcast can replace it with a success.
    ApiStatus sent = webservice::APIError::serverMessage(0, ContestService::demoRefusal());
    if (!ContestService::isDemo(contestId) && service)
        sent = co_await service->client().broadcastAd(eventId, message, std::nullopt);
    if (!view)
        co_return;
    // A failure must not look like guests were told.
    if (sent.ok())
        view->setNotice(systemLocalizedString(QStringLiteral("contest_winner_announced")));
    else
        view->setErrorMessage(sent.failure().localizedDescription());
    view->setFlag(&ContestDetailView::m_isAnnouncing, false);
}

QCoro::Task<> removeHistoryTask(QPointer<ContestService> service, QString contestId, QString historyId, Reload reload)
{
    if (!service)
        co_return;
    // The outcome is not examined; the reload afterwards fetches the state to show.
    co_await service->deleteHistoryEntry(contestId, historyId);
    co_await reload();
}

// The design arrives by value, so edits made while saving are not part of this save. The editor
// closes only on success; after a failure it stays as it was, with the error shown.
QCoro::Task<> saveDesignTask(Detail view, QPointer<ContestService> service, QString contestId, ContestDesign design)
{
    ApiStatus saved = co_await service->saveDesign(design, contestId);
    if (!view)
        co_return;
    if (saved.ok())
        view->closeDesignEditor();
    else
        view->setErrorMessage(saved.failure().localizedDescription());
    view->setFlag(&ContestDetailView::m_isSavingDesign, false);
}

QCoro::Task<> notifyAllTask(QPointer<ContestService> service, QString contestId, bool on, Reload reload)
{
    if (!service)
        co_return;
    co_await service->updateNotifyAllOnWin(contestId, on);
    co_await reload();
}

QCoro::Task<> reloadTask(Reload reload)
{
    co_await reload();
}

} // namespace

// A click during a running toggle is dropped, not queued, even if it asks for the opposite state.
void ContestDetailView::toggleActive(bool on)
{
    if (!contest() || m_isToggling)
        return;
    // Raised before the task is started, because a QCoro task runs immediately until it first has
    // to wait and may already lower the flag inside the call. The other flagged actions keep the
    // same order.
    setFlag(&ContestDetailView::m_isToggling, true);
    toggleTask(this, m_service, m_contestId, on, reloader());
}

void ContestDetailView::runDuplicate()
{
    if (!contest() || m_isDuplicating)
        return;
    setFlag(&ContestDetailView::m_isDuplicating, true);
    // Clears the error of an earlier attempt, so a message seen afterwards belongs to this one.
    setErrorMessage(QString());
    duplicateTask(this, m_service, m_contestId, reloader());
}

void ContestDetailView::runDelete()
{
    if (!contest())
        return;
    deleteTask(m_service, m_contestId, reloader());
}

void ContestDetailView::runNewRound()
{
    if (!contest() || m_isResetting)
        return;
    setFlag(&ContestDetailView::m_isResetting, true);
    setErrorMessage(QString());
    newRoundTask(this, m_service, m_contestId, reloader());
}

// For contests whose winner is chosen by hand. It does not ask canDraw, which is false for exactly
// that type.
void ContestDetailView::pickWinner(const QString &entryId)
{
    if (!contest())
        return;
    setFlag(&ContestDetailView::m_isDrawing, true);
    setErrorMessage(QString());
    winnerTask(this, m_service, m_contestId, entryId);
}

// canDraw also covers a missing contest and a draw already running, so no further check is needed.
void ContestDetailView::drawWinner()
{
    if (!canDraw())
        return;
    setFlag(&ContestDetailView::m_isDrawing, true);
    setErrorMessage(QString());
    winnerTask(this, m_service, m_contestId, std::nullopt);
}

void ContestDetailView::copyVerifyLink(const QString &link)
{
    platform::copyTextToClipboard(link);
}

// Returns true only if the opener was called and reported success. A "file" link fails on its
// scheme, a web link without a host fails on the host check, and text that breaks strict URL
// syntax fails as invalid.
bool ContestDetailView::openVerifyLink(const QString &link)
{
    // The link comes from the web service: only web addresses open, never
    // files or other programs' schemes.
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return m_openUrl && m_openUrl(url);
}

void ContestDetailView::announceWinner()
{
    const ContestDTO *c = contest();
    const std::optional<ContestWinnerDTO> w = displayedWinner();
    // One announcement at a time: a second click while it is on its way
    // would tell the guests twice.
    if (!c || !w || m_isAnnouncing)
        return;
    // The old notice goes first, so a success text from an earlier announcement cannot stand
    // beside a new failure.
    setNotice(QString());
    setErrorMessage(QString());
    setFlag(&ContestDetailView::m_isAnnouncing, true);
    // The message is put together before the task starts, so the task holds its own text and no
    // pointer to the contest.
    announceTask(this, m_service, m_contestId, m_eventId, announcementText(w->guestName, c->prize));
}

// Sends nothing of its own: whether the prize is redeemed comes with the reloaded contest.
void ContestDetailView::refreshWinnerStatus()
{
    reloadTask(reloader());
}

void ContestDetailView::removeHistoryEntry(const QString &historyEntryId)
{
    if (!contest())
        return;
    removeHistoryTask(m_service, m_contestId, historyEntryId, reloader());
}

void ContestDetailView::toggleDesignEditor()
{
    setFlag(&ContestDetailView::m_showDesignEditor, !m_showDesignEditor);
}

// Saves the editing copy m_design, not the design stored in the contest, and ignores clicks while
// a save is running.
void ContestDetailView::saveEditedDesign()
{
    if (!contest() || m_isSavingDesign)
        return;
    setFlag(&ContestDetailView::m_isSavingDesign, true);
    saveDesignTask(this, m_service, m_contestId, m_design);
}

void ContestDetailView::setNotifyAllOnWin(bool on)
{
    if (!contest())
        return;
    notifyAllTask(m_service, m_contestId, on, reloader());
}

} // namespace jukora::contests
