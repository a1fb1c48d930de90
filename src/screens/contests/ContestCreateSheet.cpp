/*
 * Checks the contest form, sends it as one request and passes the new contest to the service's
 * list and the host view. createContest copies the form and starts a free coroutine that holds the
 * sheet, service and host only as weak pointers, each of which may be gone when the reply comes. A
 * failure leaves the sheet open with its error text, while success asks it to close.
 */
#include "ContestCreateSheet.h"

#include "model/LocalizedString.h"
#include "model/TextTrim.h"
#include "webservice/APIClient.h"

namespace jukora::contests {

using webservice::ApiResult;

ContestCreateSheet::ContestCreateSheet(QObject *parent)
    : QObject(parent)
{
}

void ContestCreateSheet::setService(ContestService *service)
{
    m_service = service;
    Q_EMIT formChanged();
}

void ContestCreateSheet::setHost(ContestView *host)
{
    m_host = host;
    Q_EMIT formChanged();
}

void ContestCreateSheet::setEventId(const QString &id)
{
    if (m_eventId == id)
        return;
    m_eventId = id;
    Q_EMIT formChanged();
}

// Takes a position in kAllContestTypes, whereas the getter returns the enum's number; the two must
// agree for the value read back to match the one written. A position outside the list leaves the
// type as it was.
void ContestCreateSheet::setSelectedType(int type)
{
    if (type < 0 || type >= int(kAllContestTypes.size()) || type == int(m_selectedType))
        return;
    m_selectedType = kAllContestTypes[type];
    Q_EMIT formChanged();
}

void ContestCreateSheet::setText(QString ContestCreateSheet::*field, const QString &text)
{
    this->*field = text;
    Q_EMIT formChanged();
}

// A title of only spaces or tabs counts as empty. The trimming serves this check alone:
// createContest sends the fields as typed.
bool ContestCreateSheet::canCreate() const
{
    return !trimmedOfSpacesAndTabs(m_title).isEmpty() && !trimmedOfSpacesAndTabs(m_prize).isEmpty();
}

QVariantList ContestCreateSheet::types() const
{
    QVariantList out;
    for (ContestType type : kAllContestTypes)
        out.append(QVariantMap {{QStringLiteral("name"), displayName(type)}, {QStringLiteral("symbol"), symbolOf(type)}});
    return out;
}

void ContestCreateSheet::setCreating(bool on)
{
    if (m_isCreating == on)
        return;
    m_isCreating = on;
    Q_EMIT stateChanged();
}

void ContestCreateSheet::setErrorMessage(const QString &text)
{
    if (m_errorMessage == text)
        return;
    m_errorMessage = text;
    Q_EMIT stateChanged();
}

namespace {

// The form is passed by value, so edits made in the sheet during the request do not reach it.
QCoro::Task<> createTask(QPointer<ContestCreateSheet> sheet, QPointer<ContestService> service, QPointer<ContestView> host,
                         webservice::APIClient::ContestCreation form)
{
    ApiResult<ContestDTO> created = co_await service->client().createContest(form);
    if (!created.ok()) {
        if (sheet) {
            sheet->setErrorMessage(created.failure().localizedDescription());
            sheet->setCreating(false);
        }
        co_return;
    }
    // Closing the sheet did not stop the request: its contest is listed anyway.
    if (service)
        service->insertFront(*created);
    if (host)
        host->contestCreated(*created);
    if (sheet) {
        sheet->finished();
        sheet->setCreating(false);
    }
}

} // namespace

void ContestCreateSheet::createContest()
{
    if (!canCreate() || m_isCreating || !m_service)
        return;
    // Set before the task starts: a QCoro task runs at once up to its first real wait, and one
    // that failed early would otherwise clear the flag before it was raised.
    setCreating(true);
    setErrorMessage(QString());
    // An optional text left empty is sent as absent, not as an empty string.
    const auto presentText = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
    webservice::APIClient::ContestCreation form;
    form.type = m_selectedType;
    form.title = m_title;
    form.prize = m_prize;
    form.description = m_description;
    // Clearing the emoji field falls back to the same gift the sheet starts with.
    form.emoji = m_emoji.isEmpty() ? QStringLiteral("🎁") : m_emoji;
    form.eventId = m_eventId;
    form.notifyAllOnWin = m_notifyAllOnWin;
    form.triviaQuestion = presentText(m_triviaQuestion);
    form.triviaAnswer = presentText(m_triviaAnswer);
    form.triviaWrongAnswer1 = presentText(m_triviaWrongAnswer1);
    form.triviaWrongAnswer2 = presentText(m_triviaWrongAnswer2);
    createTask(this, m_service, m_host, std::move(form));
}

QString ContestCreateSheet::text(const QString &key) const
{
    return systemLocalizedString(key);
}

} // namespace jukora::contests

#include "moc_ContestCreateSheet.cpp"
