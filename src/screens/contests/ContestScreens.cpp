/*
 * Holds the state behind the contest list, the create form, the detail of one contest and its
 * design editor, and tells QML of changes by signals. The list and the detail keep ids and look
 * the contest up in the service, whose contestsChanged signal makes them announce their properties
 * again. Requests run as coroutines nobody waits for, so they hold QPointers and test them after a
 * co_await. The design editor works on the detail's design copy: its writes go to setDesign(), and
 * designChanged comes back. That copy is filled by the detail's appeared(), which must run before
 * the editor's own.
 */
#include "ContestScreens.h"

#include "model/HexColor.h"
#include "model/LocalizedString.h"
#include "model/TextTrim.h"
#include "webservice/APIClient.h"

#include <QDesktopServices>

namespace jukora::contests {

using webservice::ApiResult;
using webservice::ApiStatus;

namespace {

QString screenText(const char *key)
{
    // The keys contain umlauts, as in "Wähle", so their bytes have to be read as UTF-8 to match
    // the entry.
    return systemLocalizedString(QString::fromUtf8(key));
}

// "%lld" of a text key filled with the number.
QString numberText(const char *key, qint64 value)
{
    // With the key "R%lld" and 3 this gives "R3" when the text is not translated; a translation
    // may move the number but must keep "%lld".
    return screenText(key).replace(QLatin1String("%lld"), QString::number(value));
}

} // namespace

// ---- ContestView -------------------------------------------------------------------

ContestView::ContestView(QObject *parent)
    : QObject(parent)
    , m_list(new ContestListModel(this))
{
}

void ContestView::setSettings(SettingsStore *settings)
{
    if (!m_settings.reset(settings))
        return;
    // eventId() reads the store afresh, so any settings change is passed on as a possible change
    // of the event.
    m_settings.connect(&SettingsStore::changed, &ContestView::eventIdChanged);
    emit settingsChanged();
    emit eventIdChanged();
}

void ContestView::setService(ContestService *service)
{
    if (m_service == service)
        return;
    for (const auto &c : std::as_const(m_serviceConnections))
        disconnect(c);
    m_serviceConnections.clear();
    m_service = service;
    // Connected before this object's own handler below. Qt calls slots in the order they were
    // connected, so the rows are already new when selectionChanged and listStateChanged go out.
    m_list->follow(service);
    if (service) {
        m_serviceConnections.append(connect(service, &ContestService::contestsChanged, this, [this] {
            emit selectionChanged();
            emit listStateChanged();
        }));
        m_serviceConnections.append(
            connect(service, &ContestService::errorMessageChanged, this, &ContestView::listStateChanged));
    }
    emit serviceChanged();
    emit selectionChanged();
    emit listStateChanged();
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
    emit showCreateChanged();
}

void ContestView::setSelectedContestId(const QString &id)
{
    if (m_selectedContestId == id)
        return;
    m_selectedContestId = id;
    emit selectionChanged();
}

bool ContestView::hasSelectedContest() const
{
    // The id stays set when its contest leaves the service's list; this lookup is what then turns
    // the answer to false.
    return m_service && !m_selectedContestId.isEmpty() && m_service->find(m_selectedContestId);
}

void ContestView::setLoading(bool on)
{
    if (m_isLoading == on)
        return;
    m_isLoading = on;
    emit isLoadingChanged();
    // listState() depends on the flag as well, so both signals are needed.
    emit listStateChanged();
}

int ContestView::listState() const
{
    if (m_isLoading)
        return int(ListState::loading);
    // Contests win over an error: with three contests listed and a failed reload the state is
    // still list, and the failure takes the pane only when there are no rows.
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
    emit renamingChanged();
}

QCoro::Task<> ContestView::load()
{
    // Held locally, so that a setService() during the wait does not matter to the load already
    // begun.
    QPointer<ContestService> service = m_service;
    if (!service)
        co_return;
    // The view may be destroyed during the wait; this pointer is then null and the flag is left
    // alone.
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
    // Text and id change together under one signal. Starting on a second contest replaces the
    // unsaved text of the first.
    m_renameText = c->title;
    m_renamingContestId = contestId;
    emit renamingChanged();
}

namespace {

// Waits for a task and drops its status, so a caller that is no coroutine can start a request.
// QCoro runs a task from the moment it is called, so the request is under way before this wrapper
// begins.
QCoro::Task<> ignoreStatus(QCoro::Task<ApiStatus> task)
{
    co_await std::move(task);
}

// The id is taken by value because a coroutine copies its parameters into its own frame; a
// reference could dangle once the caller has returned.
QCoro::Task<> duplicateIgnoringResult(QPointer<ContestService> service, QString contestId)
{
    if (service)
        co_await service->duplicate(contestId);
}

// Deletes first, then clears the selection if it still names this contest. When the user moves
// from contest A to B while A is being deleted, the ids differ and B stays selected.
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
    // An empty id means no rename is open, so a second call after the first has closed it sends
    // nothing.
    if (m_renamingContestId.isEmpty())
        return;
    // A title of only spaces and tabs closes the rename without a request, and the contest keeps
    // its old title.
    const QString title = trimmedOfSpacesAndTabs(m_renameText);
    if (!title.isEmpty() && m_service)
        ignoreStatus(m_service->rename(m_renamingContestId, title));
    endRename();
}

void ContestView::endRename()
{
    if (m_renamingContestId.isEmpty())
        return;
    // Cleared before the signal, so a handler that calls endRename() or saveRename() again returns
    // at once.
    m_renamingContestId.clear();
    emit renamingChanged();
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
    // A running contest must be switched off first, and an id that is not in the list gives false.
    // remove() does not ask this itself.
    return c && !c->isActive;
}

void ContestView::contestCreated(const ContestDTO &contest)
{
    // createTask() calls this after insertFront(), so the selected id can already be found in the
    // service's list.
    setSelectedContestId(contest.id);
}

QString ContestView::text(const QString &key) const
{
    return systemLocalizedString(key);
}

// ---- ContestCreateSheet ------------------------------------------------------------

ContestCreateSheet::ContestCreateSheet(QObject *parent)
    : QObject(parent)
{
}

void ContestCreateSheet::setService(ContestService *service)
{
    m_service = service;
    emit formChanged();
}

void ContestCreateSheet::setHost(ContestView *host)
{
    m_host = host;
    emit formChanged();
}

void ContestCreateSheet::setEventId(const QString &id)
{
    if (m_eventId == id)
        return;
    m_eventId = id;
    emit formChanged();
}

void ContestCreateSheet::setSelectedType(int type)
{
    // The index counts positions in kAllContestTypes, the same order types() hands out. Comparing
    // it with the enum value requires the enumerators to be numbered in that order too.
    if (type < 0 || type >= int(kAllContestTypes.size()) || type == int(m_selectedType))
        return;
    m_selectedType = kAllContestTypes[type];
    emit formChanged();
}

void ContestCreateSheet::setText(QString ContestCreateSheet::*field, const QString &text)
{
    // One setter serves several text fields through a member pointer. It signals on each call,
    // even when the text is the same.
    this->*field = text;
    emit formChanged();
}

bool ContestCreateSheet::canCreate() const
{
    // The trimming is for this test alone: createContest() sends both texts as they were typed.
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
    emit stateChanged();
}

void ContestCreateSheet::setErrorMessage(const QString &text)
{
    if (m_errorMessage == text)
        return;
    m_errorMessage = text;
    emit stateChanged();
}

namespace {

// Runs the request apart from the sheet. The caller has checked the service, which is used before
// the first wait; after it each of the three pointers may be null and is tested by itself. The
// form is a parameter by value and so lives as long as the request.
QCoro::Task<> createTask(QPointer<ContestCreateSheet> sheet, QPointer<ContestService> service, QPointer<ContestView> host,
                         webservice::APIClient::ContestCreation form)
{
    ApiResult<ContestDTO> created = co_await service->client().createContest(form);
    // On failure the sheet stays open with the message and can send again; nothing is listed or
    // selected.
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
    // Follows insertFront(), because selecting an id the list does not hold yet would show no
    // contest.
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
    // m_isCreating keeps a second click from creating the contest twice while the first request
    // runs.
    if (!canCreate() || m_isCreating || !m_service)
        return;
    // Must be set before createTask(), which runs inside this call up to its first real wait. If
    // it finished at once, setting the flag afterwards would leave it on for good.
    setCreating(true);
    setErrorMessage(QString());
    // An empty answer or question becomes nullopt, so the form tells a field left blank from one
    // with text.
    const auto presentText = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
    webservice::APIClient::ContestCreation form;
    form.type = m_selectedType;
    form.title = m_title;
    form.prize = m_prize;
    form.description = m_description;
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

// ---- ContestDetailView -------------------------------------------------------------

ContestDetailView::ContestDetailView(QObject *parent)
    : QObject(parent)
    , m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

void ContestDetailView::setService(ContestService *service)
{
    if (m_service == service)
        return;
    disconnect(m_serviceConnection);
    m_service = service;
    if (service) {
        m_serviceConnection = connect(service, &ContestService::contestsChanged, this, &ContestDetailView::contestsChanged);
    }
    // Runs for a null service too: contest() is then null and the readers fall back to empty
    // values.
    contestsChanged();
}

void ContestDetailView::contestsChanged()
{
    const ContestDTO *c = contest();
    // The copy shares its data with the service's list, so taking it is cheap and gives the next
    // comparison something to hold on to.
    const std::optional<QList<ContestEntryDTO>> entries = c ? c->entries : std::nullopt;
    // Compares the shared storage, not the items. As m_shownEntries keeps a reference, a change to
    // the service's list must detach it into new storage and is noticed here, while a count going
    // from 4 to 5 beside an untouched list is not. Two absent lists count as the same; an absent
    // and an empty one do not.
    const bool sameEntries = entries.has_value() == m_shownEntries.has_value()
                             && (!entries || entries->isSharedWith(*m_shownEntries));
    m_shownEntries = entries;
    emit contestChanged();
    if (!sameEntries)
        emit entriesChanged();
    // canDraw is announced by stateChanged yet depends on the contest: the first participant takes
    // the count from 0 to 1 and must enable the draw.
    emit winnerChanged();
    emit stateChanged();
}

void ContestDetailView::setHost(ContestView *host)
{
    m_host = host;
}

void ContestDetailView::setContestId(const QString &id)
{
    // One detail shows one contest for its whole life.
    if (m_contestId == id || !m_contestId.isEmpty())
        return;
    m_contestId = id;
    contestsChanged();
}

void ContestDetailView::setEventId(const QString &id)
{
    if (m_eventId == id)
        return;
    m_eventId = id;
    emit contestChanged();
}

const ContestDTO *ContestDetailView::contest() const
{
    // Looked up on every call. The pointer leads into the service's list, so do not keep it across
    // a co_await or anything that may change the list.
    return m_service ? m_service->find(m_contestId) : nullptr;
}

QVariantMap ContestDetailView::contestMap() const
{
    const ContestDTO *c = contest();
    if (!c)
        return {};
    const ContestType type = contestTypeOf(c->type);
    // Optional trivia fields become a flag and a plain string, since an empty string alone could
    // not tell "absent" from "blank". The heading counts the entries held here, not
    // participationCount: with 12 participants and no entry list it shows 0.
    QVariantMap m {
        {QStringLiteral("id"), c->id},
        {QStringLiteral("title"), c->title},
        {QStringLiteral("prize"), c->prize},
        {QStringLiteral("description"), c->description},
        {QStringLiteral("emoji"), c->emoji},
        {QStringLiteral("typeName"), displayName(type)},
        {QStringLiteral("symbol"), symbolOf(type)},
        {QStringLiteral("isActive"), c->isActive},
        {QStringLiteral("participationCount"), c->participationCount},
        {QStringLiteral("notifyAllOnWin"), c->notifyAllOnWin},
        {QStringLiteral("hasTrivia"), c->triviaQuestion.has_value()},
        {QStringLiteral("triviaQuestion"), c->triviaQuestion.value_or(QString())},
        {QStringLiteral("hasTriviaAnswer"), c->triviaAnswer.has_value()},
        {QStringLiteral("triviaAnswer"), c->triviaAnswer.value_or(QString())},
        {QStringLiteral("wrongAnswers"), c->triviaWrongAnswers.value_or(QStringList())},
        {QStringLiteral("participantsHeading"),
         numberText("Teilnehmer (%lld)", c->entries ? c->entries->size() : 0)},
    };
    return m;
}

QVariantList ContestDetailView::entries() const
{
    QVariantList out;
    const ContestDTO *c = contest();
    // An absent entry list and an empty one look the same to the view: no rows.
    if (!c || !c->entries)
        return out;
    out.reserve(c->entries->size());
    for (const ContestEntryDTO &e : *c->entries) {
        // The ticket is tested for presence, not for value, so number 0 would still be shown.
        // Ticket 42 reads "# 42"; without a ticket the text is empty.
        out.append(QVariantMap {
            {QStringLiteral("id"), e.id},
            {QStringLiteral("guestName"), e.guestName},
            {QStringLiteral("content"), e.entryContent.value_or(QString())},
            {QStringLiteral("hasContent"), e.entryContent.has_value()},
            {QStringLiteral("ticketText"), e.ticketNumber ? numberText("# %lld", *e.ticketNumber) : QString()},
        });
    }
    return out;
}

QVariantList ContestDetailView::history() const
{
    QVariantList out;
    const ContestDTO *c = contest();
    if (!c || !c->winnersHistory)
        return out;
    for (const ContestWinnerHistoryDTO &h : *c->winnersHistory) {
        out.append(QVariantMap {
            {QStringLiteral("id"), h.id},
            {QStringLiteral("roundText"), numberText("R%lld", h.round)},
            {QStringLiteral("guestName"), h.guestName},
            {QStringLiteral("ticketText"), h.ticketNumber ? numberText("Ticket #%lld", *h.ticketNumber) : QString()},
            {QStringLiteral("redeemed"), h.redeemed},
        });
    }
    return out;
}

std::optional<ContestWinnerDTO> ContestDetailView::displayedWinner() const
{
    const ContestDTO *c = contest();
    // Returned as a copy, so the winner stays valid when the service's list changes afterwards.
    return c ? c->winner : std::nullopt;
}

QVariantMap ContestDetailView::winnerMap() const
{
    const std::optional<ContestWinnerDTO> w = displayedWinner();
    if (!w)
        return {};
    // A winner without a redeemed value is shown as not redeemed.
    return {
        {QStringLiteral("guestName"), w->guestName},
        {QStringLiteral("ticketText"), w->ticketNumber ? numberText("Ticket #%lld", *w->ticketNumber) : QString()},
        {QStringLiteral("verifyUrl"), w->verifyUrl.value_or(QString())},
        {QStringLiteral("redeemed"), w->redeemed.value_or(false)},
    };
}

bool ContestDetailView::canPick() const
{
    const ContestDTO *c = contest();
    // Compares the wire string itself, so a type string unknown to the app is no bestMessage
    // contest and falls under canDraw() instead.
    return c && c->type == toWire(ContestType::bestMessage);
}

bool ContestDetailView::canDraw() const
{
    const ContestDTO *c = contest();
    // The opposite of canPick() by type: bestMessage winners are picked by hand, others are drawn.
    // m_isDrawing holds the button off until the running draw ends.
    return c && !m_isDrawing && c->participationCount != 0 && c->type != toWire(ContestType::bestMessage);
}

QString ContestDetailView::drawHint() const
{
    const ContestDTO *c = contest();
    if (!c)
        return {};
    // Tested before the count, so a bestMessage contest without participants still gets the hint
    // to pick. During a draw canDraw() is false, but no hint is given.
    if (c->type == toWire(ContestType::bestMessage))
        return screenText("Wähle einen Gewinner aus der Teilnehmerliste oben.");
    if (c->participationCount == 0)
        return screenText("Noch keine Teilnehmer vorhanden.");
    return {};
}

void ContestDetailView::setConfirmDelete(bool on)
{
    if (m_confirmDelete == on)
        return;
    m_confirmDelete = on;
    emit stateChanged();
}

void ContestDetailView::setConfirmReset(bool on)
{
    if (m_confirmReset == on)
        return;
    m_confirmReset = on;
    emit stateChanged();
}

// Sets one of the public flags through a member pointer. Writing the field directly would skip
// stateChanged and leave the buttons bound to it as they were.
void ContestDetailView::setFlag(bool ContestDetailView::*flag, bool on)
{
    if (this->*flag == on)
        return;
    this->*flag = on;
    emit stateChanged();
}

void ContestDetailView::setErrorMessage(const QString &text)
{
    if (m_errorMessage == text)
        return;
    m_errorMessage = text;
    emit stateChanged();
}

void ContestDetailView::setNotice(const QString &text)
{
    if (m_notice == text)
        return;
    m_notice = text;
    emit stateChanged();
}

void ContestDetailView::setDesign(const ContestDesign &design)
{
    // An unchanged design sends no signal. The editor relies on this, as it hands back a whole
    // design after each pick.
    if (m_design == design)
        return;
    m_design = design;
    emit designChanged();
}

ContestDetailView::PreviewGradient ContestDetailView::previewGradient(const ContestDesign &design)
{
    const AdBackground &bg = design.backgroundStyle;
    if (bg.kind() == AdBackground::Kind::gradient) {
        const auto [start, end] = colors(bg.gradientPreset());
        return {start, end, true};
    }
    if (bg.kind() == AdBackground::Kind::solidColor) {
        // A plain colour is given as a gradient with equal ends, so the card needs just one way of
        // drawing.
        const QColor even = colorFromHex(bg.color());
        return {even, even, false};
    }
    // Any other kind of background runs from black to a very dark blue, about 10, 10, 20 of 255.
    return {QColor(Qt::black), QColor::fromRgbF(0.04f, 0.04f, 0.08f), false};
}

QVariantMap ContestDetailView::preview() const
{
    const PreviewGradient g = previewGradient(m_design);
    return {{QStringLiteral("start"), g.start},
            {QStringLiteral("end"), g.end},
            {QStringLiteral("diagonal"), g.diagonal},
            {QStringLiteral("textColor"), colorFromHex(m_design.textColor)},
            {QStringLiteral("accentColor"), colorFromHex(m_design.accentColor)}};
}

QString ContestDetailView::announcementText(const QString &guestName, const QString &prize)
{
    // The wording is fixed German and does not pass through the localized texts, so it stays the
    // same whatever the system language.
    return QStringLiteral("🎉 Gewinner: ") + guestName + QStringLiteral("! Bitte an der Bar melden. Preis: ") + prize;
}

void ContestDetailView::appeared()
{
    const ContestDTO *c = contest();
    // Replaces the editing copy, including changes that were not saved. A contest that is gone or
    // has no design gives the default one.
    setDesign(c && c->design ? *c->design : ContestDesign());
}

QString ContestDetailView::text(const QString &key) const
{
    return systemLocalizedString(key);
}

// ---- ContestDesignEditorView ---------------------------------------------------------

ContestDesignEditorView::ContestDesignEditorView(QObject *parent)
    : QObject(parent)
{
}

void ContestDesignEditorView::setDetail(ContestDetailView *detail)
{
    if (m_detail == detail)
        return;
    // The null signal and slot drop every connection from the old detail to this editor, so its
    // changes no longer arrive here.
    if (m_detail)
        disconnect(m_detail, nullptr, this, nullptr);
    m_detail = detail;
    if (detail)
        connect(detail, &ContestDetailView::designChanged, this, &ContestDesignEditorView::designChanged);
    // Sent for a null detail as well, since design() then answers with the default design.
    emit designChanged();
}

ContestDesign ContestDesignEditorView::design() const
{
    return m_detail ? m_detail->design() : ContestDesign();
}

void ContestDesignEditorView::write(const std::function<void(ContestDesign &)> &change)
{
    if (!m_detail)
        return;
    // The change is made on a copy so that setDesign() can compare old with new and signal once.
    // Only the detail's editing copy is written; nothing is sent to the service from here.
    ContestDesign next = m_detail->design();
    change(next);
    m_detail->setDesign(next);
}

QString ContestDesignEditorView::selectedGradient() const
{
    const AdBackground bg = design().backgroundStyle;
    // Empty for other kinds of background, so no preset matches as selected.
    return bg.kind() == AdBackground::Kind::gradient ? toWire(bg.gradientPreset()) : QString();
}

QString ContestDesignEditorView::solidColor() const
{
    const AdBackground bg = design().backgroundStyle;
    // Gives the colour picker a starting value when the background is no plain colour; the design
    // itself is not changed.
    return bg.kind() == AdBackground::Kind::solidColor ? bg.color() : QString::fromLatin1(kDefaultSolidColor);
}

QString ContestDesignEditorView::fontPreset() const
{
    return toWire(design().fontPreset);
}

QString ContestDesignEditorView::textColor() const
{
    return design().textColor;
}

QString ContestDesignEditorView::accentColor() const
{
    return design().accentColor;
}

void ContestDesignEditorView::appeared()
{
    // m_bgMode is state of its own and does not follow the design by itself. This brings it into
    // line without writing to the design, so the detail must be set and its copy filled
    // beforehand.
    const BgMode mode = bgModeOf(design().backgroundStyle);
    if (mode == m_bgMode)
        return;
    m_bgMode = mode;
    emit bgModeChanged();
}

void ContestDesignEditorView::pickMode(int mode)
{
    // Picking the current mode again returns here and so keeps the chosen colour or preset. The
    // comparison needs the enumerators numbered in the order of kAllBgModes.
    if (mode < 0 || mode >= int(kAllBgModes.size()) || mode == int(m_bgMode))
        return;
    m_bgMode = kAllBgModes[mode];
    emit bgModeChanged();
    // Switching modes replaces the background by the new mode's starting one, so an earlier colour
    // or preset is lost. The lambda reads m_bgMode, which therefore has to be set first.
    write([this](ContestDesign &d) { d.backgroundStyle = startingBackground(m_bgMode); });
}

void ContestDesignEditorView::pickGradient(const QString &preset)
{
    AdGradientPreset value;
    // An unknown name leaves the design as it is; value has no initial content and may be read
    // only after a true result.
    if (!fromWire(preset, value))
        return;
    write([value](ContestDesign &d) { d.backgroundStyle = AdBackground::gradient(value); });
}

void ContestDesignEditorView::pickSolidColor(const QColor &color)
{
    // Capturing by reference is enough, because write() runs the change before it returns.
    write([&color](ContestDesign &d) { d.backgroundStyle = AdBackground::solidColor(hexStringFromColor(color)); });
}

void ContestDesignEditorView::pickFont(const QString &preset)
{
    AdFontPreset value;
    // As with gradients, a name that is no known font changes nothing.
    if (!fromWire(preset, value))
        return;
    write([value](ContestDesign &d) { d.fontPreset = value; });
}

void ContestDesignEditorView::pickTextColor(const QColor &color)
{
    // The design stores colours as hex strings; ContestDetailView::preview() turns them back into
    // colours for the card.
    write([&color](ContestDesign &d) { d.textColor = hexStringFromColor(color); });
}

void ContestDesignEditorView::pickAccentColor(const QColor &color)
{
    write([&color](ContestDesign &d) { d.accentColor = hexStringFromColor(color); });
}

} // namespace jukora::contests

#include "moc_ContestScreens.cpp"
