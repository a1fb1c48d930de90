/*
 * Presents one contest, looked up by id in the service's list, as maps and lists for QML. The
 * contest is not copied here: each getter finds it again, and contestsChanged tells QML to read
 * anew when the service's list changes. Two things are kept apart from it, the editing copy of the
 * design, filled by appeared, and the flags and messages written by the actions. Setters compare
 * first, so a repeated value emits no signal.
 */
#include "ContestDetailView.h"

#include "model/HexColor.h"
#include "model/LocalizedString.h"

#include <QDesktopServices>

namespace jukora::contests {

namespace {

QString screenText(const char *key)
{
    return systemLocalizedString(QString::fromUtf8(key));
}

// "%lld" of a text key filled with the number.
QString numberText(const char *key, qint64 value)
{
    // The number replaces the placeholder after translation, so a translated text must keep "%lld"
    // to show it. With the text "R%lld" and the value 3 the result is "R3".
    return screenText(key).replace(QLatin1String("%lld"), QString::number(value));
}

} // namespace

// Links open through the desktop by default; openVerifyLink calls whatever function m_openUrl
// holds.
ContestDetailView::ContestDetailView(QObject *parent)
    : QObject(parent)
    , m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

void ContestDetailView::setService(ContestService *service)
{
    if (m_service == service)
        return;
    // Only the link to the former service is cut, by its stored handle; on the first call the
    // handle is empty and this does nothing.
    disconnect(m_serviceConnection);
    m_service = service;
    if (service) {
        m_serviceConnection = connect(service, &ContestService::contestsChanged, this, &ContestDetailView::contestsChanged);
    }
    // Called by hand because the new service may already hold the contest and would emit nothing
    // by itself.
    contestsChanged();
}

// Announces the contest, winner and state every time, but the entries only when their list was
// replaced, which spares QML from rebuilding the participant rows on unrelated changes.
void ContestDetailView::contestsChanged()
{
    const ContestDTO *c = contest();
    const std::optional<QList<ContestEntryDTO>> entries = c ? c->entries : std::nullopt;
    // Compares whether both lists share one buffer, not their contents, so the check costs the
    // same for 5 entries as for 5000. Equal entries in a newly loaded list count as changed; two
    // absent lists count as the same.
    const bool sameEntries = entries.has_value() == m_shownEntries.has_value()
                             && (!entries || entries->isSharedWith(*m_shownEntries));
    // Keeping this shared copy also makes the check reliable: a write to the service's list must
    // detach from it and so gets a new buffer.
    m_shownEntries = entries;
    Q_EMIT contestChanged();
    if (!sameEntries)
        Q_EMIT entriesChanged();
    Q_EMIT winnerChanged();
    Q_EMIT stateChanged();
}

void ContestDetailView::setHost(ContestView *host)
{
    m_host = host;
}

// The first id that is not empty stays: after "a", a call with "b" is ignored.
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
    Q_EMIT contestChanged();
}

// Null without a service or when the id is not in its list. Callers look it up anew instead of
// storing the pointer, as the list can change between calls.
const ContestDTO *ContestDetailView::contest() const
{
    return m_service ? m_service->find(m_contestId) : nullptr;
}

// Absent trivia texts become empty strings, and the "has" keys tell them apart from texts that are
// present but empty. The heading counts the loaded entries, which is a separate figure from
// participationCount.
QVariantMap ContestDetailView::contestMap() const
{
    const ContestDTO *c = contest();
    if (!c)
        return {};
    const ContestType type = contestTypeOf(c->type);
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

// Absent entries and an empty list both give an empty result. A missing ticket number leaves the
// ticket text empty instead of showing a zero.
QVariantList ContestDetailView::entries() const
{
    QVariantList out;
    const ContestDTO *c = contest();
    if (!c || !c->entries)
        return out;
    out.reserve(c->entries->size());
    for (const ContestEntryDTO &e : *c->entries) {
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
    return c ? c->winner : std::nullopt;
}

QVariantMap ContestDetailView::winnerMap() const
{
    const std::optional<ContestWinnerDTO> w = displayedWinner();
    if (!w)
        return {};
    return {
        {QStringLiteral("guestName"), w->guestName},
        {QStringLiteral("ticketText"), w->ticketNumber ? numberText("Ticket #%lld", *w->ticketNumber) : QString()},
        {QStringLiteral("verifyUrl"), w->verifyUrl.value_or(QString())},
        {QStringLiteral("redeemed"), w->redeemed.value_or(false)},
    };
}

// Compares the stored type text with the wire name, so a type text that is not known here allows
// no picking.
bool ContestDetailView::canPick() const
{
    const ContestDTO *c = contest();
    return c && c->type == toWire(ContestType::bestMessage);
}

// The counterpart of canPick: best-message contests are never drawn. With 0 participants or while
// a draw is running the answer is false as well.
bool ContestDetailView::canDraw() const
{
    const ContestDTO *c = contest();
    return c && !m_isDrawing && c->participationCount != 0 && c->type != toWire(ContestType::bestMessage);
}

// The type is tested first, so a best-message contest without participants still gets the hint to
// pick a winner, not the one about missing participants.
QString ContestDetailView::drawHint() const
{
    const ContestDTO *c = contest();
    if (!c)
        return {};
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
    Q_EMIT stateChanged();
}

void ContestDetailView::setConfirmReset(bool on)
{
    if (m_confirmReset == on)
        return;
    m_confirmReset = on;
    Q_EMIT stateChanged();
}

// One setter for all busy flags, chosen by member pointer, so the tasks can change them and QML is
// told only when a value really flips.
void ContestDetailView::setFlag(bool ContestDetailView::*flag, bool on)
{
    if (this->*flag == on)
        return;
    this->*flag = on;
    Q_EMIT stateChanged();
}

void ContestDetailView::setErrorMessage(const QString &text)
{
    if (m_errorMessage == text)
        return;
    m_errorMessage = text;
    Q_EMIT stateChanged();
}

void ContestDetailView::setNotice(const QString &text)
{
    if (m_notice == text)
        return;
    m_notice = text;
    Q_EMIT stateChanged();
}

// Changes the editing copy only; the service's contest keeps its design until saveEditedDesign.
void ContestDetailView::setDesign(const ContestDesign &design)
{
    if (m_design == design)
        return;
    m_design = design;
    Q_EMIT designChanged();
}

// Reduces a background to two colours for the preview. A solid colour uses the same value at both
// ends, and only a gradient preset runs diagonally.
ContestDetailView::PreviewGradient ContestDetailView::previewGradient(const ContestDesign &design)
{
    const AdBackground &bg = design.backgroundStyle;
    if (bg.kind() == AdBackground::Kind::gradient) {
        const auto [start, end] = colors(bg.gradientPreset());
        return {start, end, true};
    }
    if (bg.kind() == AdBackground::Kind::solidColor) {
        const QColor even = colorFromHex(bg.color());
        return {even, even, false};
    }
    // Backgrounds of other kinds are shown as black fading to a very dark blue, about 10, 10, 20
    // in RGB.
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

// For the guest "Gast 7" and the prize "Cocktail" this gives "🎉 Gewinner: Gast 7! Bitte an der Bar
// melden. Preis: Cocktail".
QString ContestDetailView::announcementText(const QString &guestName, const QString &prize)
{
    return QStringLiteral("🎉 Gewinner: ") + guestName + QStringLiteral("! Bitte an der Bar melden. Preis: ") + prize;
}

// Loads the editing copy from the contest, or a default design if it has none, replacing whatever
// the copy held before.
void ContestDetailView::appeared()
{
    const ContestDTO *c = contest();
    setDesign(c && c->design ? *c->design : ContestDesign());
}

QString ContestDetailView::text(const QString &key) const
{
    return systemLocalizedString(key);
}

} // namespace jukora::contests

#include "moc_ContestDetailView.cpp"
