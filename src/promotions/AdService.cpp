/*
 * Keeps the DJ's list of ads, saves it in the preferences, matches it with the web service and
 * shows ads to the guests, once or repeatedly at an interval. Adding, editing and deleting change
 * the local list first and send the request afterwards, while an ad becomes active only once the
 * service has agreed. A request can outlast this object or see the list change, so coroutines hold
 * a QPointer and look things up again after waiting. Two counters sort out late arrivals: one for
 * local changes, one for interval runs. Demo ads are neither saved nor sent.
 */
#include "AdService.h"

#include "model/AdHtml.h"
#include "model/Json.h"
#include "model/LocalizedString.h"
#include "model/StoredDocument.h"
#include "platform/PreferencesStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <chrono>

namespace jukora::ads {

namespace {

QString demoAdIdsKeyText()
{
    return QString::fromLatin1(AdService::kDemoAdIdsKey);
}

// The ids demo mode keeps: a JSON array of UUID texts.
QSet<QUuid> storedDemoAdIds(platform::PreferencesStore &store)
{
    QSet<QUuid> ids;
    const std::optional<QByteArray> stored = store.bytes(demoAdIdsKeyText());
    if (!stored)
        return ids;
    for (const QJsonValue &value : json::parseOrNull(*stored).array()) {
        // A text that is no UUID, or an element that is no string, gives a null id and is skipped.
        const QUuid id = QUuid::fromString(value.toString());
        if (!id.isNull())
            ids.insert(id);
    }
    return ids;
}

// Becomes null by itself when the service is destroyed, so shared() then returns nullptr. A newly
// built service takes the place of the one before.
QPointer<AdService> g_sharedAdService;

} // namespace

AdService *AdService::shared()
{
    return g_sharedAdService.data();
}

AdService::AdService(AdServiceParts parts, QObject *parent)
    : live::AdServiceApi(parent)
    , m_parts(std::move(parts))
{
    g_sharedAdService = this;
    // The default reads the stored ids anew on each call, so a change to them counts from the next
    // question on.
    if (!m_parts.demoAdIds) {
        platform::PreferencesStore *store = &m_parts.preferences;
        m_parts.demoAdIds = [store] { return storedDemoAdIds(*store); };
    }
    loadAds();
}

AdService::~AdService()
{
    if (m_scheduleTimer)
        m_parts.scheduler.cancel(*m_scheduleTimer);
}

void AdService::setOnAdActivated(AdActivated callback)
{
    m_onAdActivated = std::move(callback);
}

void AdService::setActiveAdId(std::optional<QUuid> id)
{
    // Counted even when the id stays the same: a refreshShownAd() still waiting for its reply then
    // knows that the reply is older than this decision and drops it.
    ++m_shownAdChanges;
    setShowsUnlistedAd(false);
    if (m_activeAdId == id)
        return;
    m_activeAdId = id;
    Q_EMIT activeAdIdChanged();
}

void AdService::setShowsUnlistedAd(bool value)
{
    if (m_showsUnlistedAd == value)
        return;
    m_showsUnlistedAd = value;
    Q_EMIT showsUnlistedAdChanged();
}

QCoro::Task<> AdService::refreshShownAd(QString eventId)
{
    if (eventId.isEmpty())
        co_return;
    QPointer<AdService> self(this);
    const quint64 changes = m_shownAdChanges;
    const ShownAdReply reply = co_await m_parts.api.fetchShownAd(eventId);
    if (!self || reply.failure || changes != m_shownAdChanges)
        co_return;
    if (!reply.showing) {
        setActiveAdId(std::nullopt);
        co_return;
    }
    if (reply.adId && indexOfAd(*reply.adId) >= 0) {
        setActiveAdId(reply.adId);
        co_return;
    }
    // Shown by another machine, or an ad deleted meanwhile: the DJ can
    // still stop it.
    setActiveAdId(std::nullopt);
    // Has to come after setActiveAdId(), which clears this flag.
    setShowsUnlistedAd(true);
}

void AdService::setActivating(bool value)
{
    if (m_isActivating == value)
        return;
    m_isActivating = value;
    Q_EMIT isActivatingChanged();
}

// Announces the new list but neither saves it nor records a local change; callers do that where it
// is wanted.
void AdService::setAds(QList<EventAd> ads)
{
    m_ads = std::move(ads);
    Q_EMIT adsChanged();
}

// The edit works on a copy, so listeners see one change, after the edit is complete.
void AdService::modifyAds(const std::function<void(QList<EventAd> &)> &edit)
{
    QList<EventAd> ads = m_ads;
    edit(ads);
    setAds(std::move(ads));
}

// Gives -1 for an id that is not listed. The index is good only until the list changes, so it is
// looked up again after each wait.
qsizetype AdService::indexOfAd(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_ads.size(); ++i) {
        if (m_ads.at(i).id == id)
            return i;
    }
    return -1;
}

bool AdService::isDemoAd(const QUuid &id) const
{
    return m_parts.demoAdIds().contains(id);
}

QList<EventAd> AdService::demoAdsInList() const
{
    const QSet<QUuid> demo = m_parts.demoAdIds();
    QList<EventAd> out;
    for (const EventAd &ad : m_ads) {
        if (demo.contains(ad.id))
            out.append(ad);
    }
    return out;
}

QString AdService::overlayAdCardThemedHTML(QString emoji, QString headline, QString subtext) const
{
    // The qualified name reaches the free function; without it the call would find this method
    // itself.
    return jukora::overlayAdCardThemedHTML(emoji, headline, subtext);
}

QString AdService::overlayAdCardOriginalHTML(EventAd, AdDesign design) const
{
    return jukora::overlayAdCardOriginalHTML(design);
}

void AdService::loadAds()
{
    const QString key = QString::fromLatin1(kUserDefaultsKey);
    const std::optional<QByteArray> stored = m_parts.preferences.bytes(key);
    if (!stored)
        return;
    // Ad by ad: one that no longer reads is left out, and the value as it
    // was is kept aside before the next save replaces it.
    const QJsonDocument document = json::parseOrNull(*stored);
    // A value that is no array at all counts as a loss too and leaves the list empty.
    bool lostSome = !document.isArray();
    QList<EventAd> ads;
    for (const QJsonValue &element : document.array()) {
        json::Result<EventAd> ad = json::decodeValue<EventAd>(element);
        if (ad)
            ads.append(std::move(*ad));
        else
            lostSome = true;
    }
    if (lostSome) {
        keepUnreadableCopy(m_parts.preferences, QString::fromLatin1(kUnreadableKey), *stored, key,
                           QStringLiteral("[Ads] "));
    }
    setAds(std::move(ads));
}

void AdService::saveAds()
{
    const QSet<QUuid> demo = m_parts.demoAdIds();
    QJsonArray array;
    for (const EventAd &ad : std::as_const(m_ads)) {
        if (!demo.contains(ad.id))
            array.append(ad.toJson());
    }
    m_parts.preferences.setBytes(QString::fromLatin1(kUserDefaultsKey),
                                 QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Takes the service's list as the base and puts the local values of some fields over it. The
// higher show count wins: 3 from the service and 5 here give 5. Ads known only locally are not
// carried over; takeServiceList() adds those that changed meanwhile.
QList<EventAd> AdService::mergedWithLocal(QList<EventAd> server, const QList<EventAd> &local)
{
    for (EventAd &ad : server) {
        const auto known = std::find_if(local.begin(), local.end(), [&](const EventAd &l) { return l.id == ad.id; });
        if (known == local.end())
            continue;
        ad.type = known->type;
        ad.imageUrl = known->imageUrl;
        ad.schedule.intervalMinutes = known->schedule.intervalMinutes;
        ad.schedule.durationSeconds = known->schedule.durationSeconds;
        ad.schedule.startDelay = known->schedule.startDelay;
        ad.isEnabled = known->isEnabled;
        ad.showCount = std::max(ad.showCount, known->showCount);
    }
    return server;
}

// Numbers the changes instead of timing them. A fetch that began at 7 is older than an edit noted
// as 8, so the edit outranks its reply.
void AdService::noteLocalChange(const QUuid &id)
{
    m_lastLocalChange.insert(id, ++m_localChangeCount);
}

QCoro::Task<> AdService::fetchAds()
{
    QPointer<AdService> self(this);
    // Read before the request goes out, so that changes made while it is under way count as newer
    // than the reply.
    const quint64 since = m_localChangeCount;
    AdsListReply reply = co_await m_parts.api.fetchAds();
    if (!self || reply.failure)
        co_return;
    const QSet<QUuid> demo = m_parts.demoAdIds();
    const bool hasOwnAds = std::any_of(m_ads.cbegin(), m_ads.cend(), [&](const EventAd &ad) { return !demo.contains(ad.id); });
    // An empty service list does not wipe ads that exist only here; they are uploaded instead.
    if (reply.ads.isEmpty() && hasOwnAds) {
        co_await uploadLocalAds(since);
        co_return;
    }
    takeServiceList(std::move(reply.ads), since);
}

QCoro::Task<> AdService::uploadLocalAds(quint64 since)
{
    QPointer<AdService> self(this);
    const QSet<QUuid> demo = m_parts.demoAdIds();
    // A copy, because the list can change during the waits inside the loop.
    const QList<EventAd> local = m_ads;
    int uploaded = 0;
    for (const EventAd &ad : local) {
        if (demo.contains(ad.id))
            continue;
        const AdsFailure failure = co_await m_parts.api.createAd(ad);
        if (!self)
            co_return;
        if (!failure)
            ++uploaded;
    }
    // If no upload succeeded there is no reload, so an empty service list cannot replace the local
    // ads.
    if (uploaded > 0)
        co_await reloadFromService(since);
}

QCoro::Task<> AdService::reloadFromService(quint64 since)
{
    QPointer<AdService> self(this);
    AdsListReply reply = co_await m_parts.api.fetchAds();
    if (self && !reply.failure)
        takeServiceList(std::move(reply.ads), since);
}

// Example with since = 7: A was deleted here as change 8, B edited as 9, C added as 10, and the
// service sends A, B, D. A is dropped, B takes its local state and C goes in front, which gives C,
// B, D after any demo ads. An ad not changed since and absent from the reply disappears.
void AdService::takeServiceList(QList<EventAd> server, quint64 since)
{
    QList<EventAd> merged = mergedWithLocal(std::move(server), m_ads);
    // The reply was written before the DJ's latest changes reached the web
    // service: an ad changed here since keeps its local state, a deleted
    // one stays deleted, a new one stays at the front.
    const QSet<QUuid> demo = m_parts.demoAdIds();
    const auto changedSince = [&](const QUuid &id) {
        const auto it = m_lastLocalChange.constFind(id);
        // Demo ads are left out because demoAdsInList() puts them back below; otherwise they could
        // appear twice.
        return it != m_lastLocalChange.cend() && *it > since && !demo.contains(id);
    };
    merged.removeIf([&](const EventAd &ad) { return changedSince(ad.id) && indexOfAd(ad.id) < 0; });
    QList<EventAd> added;
    for (const EventAd &local : std::as_const(m_ads)) {
        if (!changedSince(local.id))
            continue;
        const auto known = std::find_if(merged.begin(), merged.end(), [&](const EventAd &ad) { return ad.id == local.id; });
        if (known != merged.end())
            *known = local;
        else
            added.append(local);
    }
    setAds(demoAdsInList() + added + merged);
    saveAds();
}

void AdService::addAd(EventAd ad)
{
    QList<EventAd> ads = m_ads;
    ads.prepend(ad);
    noteLocalChange(ad.id);
    setAds(std::move(ads));
    saveAds();
    if (!isDemoAd(ad.id))
        createOnService(std::move(ad));
}

// Takes the ad out of the list again when the service refuses it. The removal is noted as a local
// change, so a list requested earlier cannot bring the ad back. An AdsFailure without a value
// means success.
QCoro::Task<> AdService::createOnService(EventAd ad)
{
    QPointer<AdService> self(this);
    const AdsFailure failure = co_await m_parts.api.createAd(ad);
    if (!self || !failure)
        co_return;
    QList<EventAd> ads = m_ads;
    ads.removeIf([&](const EventAd &a) { return a.id == ad.id; });
    noteLocalChange(ad.id);
    setAds(std::move(ads));
    saveAds();
    Q_EMIT adCreateFailed(ad.name, *failure);
}

// For requests whose outcome nobody waits for. The callable is taken by value, so it and the ad or
// id it captured live in the coroutine's frame until the request is done.
QCoro::Task<> AdService::sendQuietly(std::function<QCoro::Task<AdsFailure>()> call)
{
    co_await call();
}

void AdService::updateAd(EventAd ad)
{
    // An ad that is not listed skips the local part, but its update is still sent.
    if (const qsizetype index = indexOfAd(ad.id); index >= 0) {
        QList<EventAd> ads = m_ads;
        ads[index] = ad;
        noteLocalChange(ad.id);
        setAds(std::move(ads));
        saveAds();
    }
    if (isDemoAd(ad.id))
        return;
    AdsApi *api = &m_parts.api;
    sendQuietly([api, ad] { return api->updateAd(ad); });
}

// The service makes the copy, so the new ad arrives with the reloaded list. The reply to the
// request itself is not looked at.
QCoro::Task<> AdService::duplicateAd(QUuid id)
{
    if (isDemoAd(id))
        co_return;
    QPointer<AdService> self(this);
    const quint64 since = m_localChangeCount;
    co_await m_parts.api.duplicateAd(id);
    if (self)
        co_await reloadFromService(since);
}

QCoro::Task<AdsFailure> AdService::deleteAd(QUuid id, QString eventId)
{
    // A second call while the ad is still being stopped reports success and leaves the work to the
    // first.
    if (m_deletingIds.contains(id))
        co_return std::nullopt;
    if (m_activeAdId == id && !isDemoAd(id)) {
        // The guests see it: it is stopped first, else it would stay on
        // their page with nothing left here to stop it.
        QPointer<AdService> self(this);
        m_deletingIds.insert(id);
        Q_EMIT deletingChanged();
        const AdsFailure failure = co_await deactivateAd(eventId);
        if (!self)
            co_return failure;
        m_deletingIds.remove(id);
        Q_EMIT deletingChanged();
        // The ad stays in the list when it could not be stopped, so the deletion can be tried
        // again.
        if (failure)
            co_return localizedString(QStringLiteral("ad_delete_stop_failed")).arg(*failure);
    }
    removeLocally(id);
    co_return std::nullopt;
}

void AdService::removeLocally(const QUuid &id)
{
    QList<EventAd> ads = m_ads;
    ads.removeIf([&](const EventAd &a) { return a.id == id; });
    noteLocalChange(id);
    setAds(std::move(ads));
    if (m_activeAdId == id)
        setActiveAdId(std::nullopt);
    // A deleted ad is not shown again by its interval task.
    if (m_scheduledAd && m_scheduledAd->id == id)
        stopSchedule();
    saveAds();
    if (isDemoAd(id))
        return;
    AdsApi *api = &m_parts.api;
    sendQuietly([api, id] { return api->deleteAd(id); });
}

QCoro::Task<AdsFailure> AdService::activateAd(EventAd ad, QString eventId)
{
    // Generation 0 marks a showing that was asked for directly and belongs to no interval run.
    return activate(std::move(ad), std::move(eventId), 0);
}

// The design is read without a check, so callers make sure that the ad has one.
QCoro::Task<AdsFailure> AdService::sendActivation(const EventAd &ad, const QString &eventId)
{
    const QString html = adSnippetHTML(ad, *ad.design);
    const QString type = ad.displayMode == AdDisplayMode::interstitial ? QStringLiteral("interstitial")
                                                                      : QStringLiteral("banner");
    return m_parts.api.activateAd(eventId, ad.id, html, type, ad.schedule.durationSeconds);
}

QCoro::Task<AdsFailure> AdService::updateShownAd(EventAd ad, QString eventId)
{
    // The interval task shows the saved ad from its next showing on.
    if (m_scheduledAd && m_scheduledAd->id == ad.id)
        m_scheduledAd = ad;
    // Reports success without sending anything when the guests do not see this ad at the moment. A
    // resend neither raises the show count nor restarts the interval.
    if (m_activeAdId != ad.id || !ad.design || isDemoAd(ad.id) || eventId.isEmpty())
        co_return std::nullopt;
    co_return co_await sendActivation(ad, eventId);
}

QCoro::Task<AdsFailure> AdService::activate(EventAd ad, QString eventId, quint64 scheduleGeneration)
{
    if (!ad.design)
        co_return localizedString(QStringLiteral("Kein Design definiert"));
    if (isDemoAd(ad.id))
        co_return localizedString(QStringLiteral("ad_demo_not_shown"));
    QPointer<AdService> self(this);
    // Remembered before the wait, so that an ad that never was in the list is not taken for a
    // deleted one.
    const bool wasListed = indexOfAd(ad.id) >= 0;
    setActivating(true);
    const AdsFailure failure = co_await sendActivation(ad, eventId);
    if (!self)
        co_return failure;
    if (failure) {
        setActivating(false);
        co_return failure;
    }
    // Deleted while the request was on its way: as if the deletion came
    // right after the showing, the ad is neither active nor shown again.
    const bool deletedMeanwhile = wasListed && indexOfAd(ad.id) < 0;
    // A showing by an interval task that was stopped while it was on its way
    // came before the stop: the guest page no longer shows the ad.
    const bool stoppedMeanwhile = scheduleGeneration != 0 && scheduleGeneration != m_scheduleGeneration;
    if (!deletedMeanwhile && !stoppedMeanwhile)
        setActiveAdId(ad.id);
    // Nor does the stream overlay: the stop ended what this showing began.
    if (m_onAdActivated && !stoppedMeanwhile)
        m_onAdActivated(ad, eventId);
    // Checked once more because the callback runs outside code, which may have destroyed the
    // service.
    if (!self)
        co_return std::nullopt;
    if (deletedMeanwhile) {
        setActivating(false);
        co_return std::nullopt;
    }
    if (const qsizetype index = indexOfAd(ad.id); index >= 0) {
        QList<EventAd> ads = m_ads;
        ads[index].showCount += 1;
        setAds(std::move(ads));
        saveAds();
    }
    // A showing by an interval task that was stopped meanwhile starts none.
    const bool scheduleStillWanted = scheduleGeneration == 0 || scheduleGeneration == m_scheduleGeneration;
    if (ad.schedule.mode == AdScheduleMode::interval && scheduleStillWanted)
        startSchedule(ad, eventId);
    setActivating(false);
    co_return std::nullopt;
}

qint64 AdService::effectiveIntervalMinutes(const AdSchedule &schedule)
{
    // Keeps the period between 1 and 120 minutes: 0 becomes 1, 500 becomes 120, and 15 stays 15.
    return std::clamp<qint64>(schedule.intervalMinutes, 1, 120);
}

void AdService::startSchedule(EventAd ad, QString eventId)
{
    // Ends the earlier run first, so only one ad repeats at a time. This happens before the mode
    // is checked, so an ad without an interval only stops the old run.
    stopSchedule();
    if (ad.schedule.mode != AdScheduleMode::interval)
        return;
    // Taken after stopSchedule() has counted up. If that made it 5, the timer carries 5; a later
    // stop makes it 6, and a firing that still carries 5 does nothing.
    const quint64 generation = m_scheduleGeneration;
    const std::chrono::minutes period(effectiveIntervalMinutes(ad.schedule));
    setScheduledAd(ad);
    QPointer<AdService> self(this);
    // Covers one firing only. The next timer is set when scheduleFired() has led through
    // showAgain() to a successful activate(), which calls startSchedule() again.
    m_scheduleTimer = m_parts.scheduler.schedule(period, [self, generation, ad, eventId] {
        if (self)
            self->scheduleFired(generation, ad, eventId);
    });
}

void AdService::scheduleFired(quint64 generation, EventAd ad, QString eventId)
{
    if (generation != m_scheduleGeneration)
        return;
    // The timer has fired, so its handle is spent and stopSchedule() must not cancel it any more.
    m_scheduleTimer.reset();
    // Saved since the task started: the guests get the ad as it is now.
    if (m_scheduledAd && m_scheduledAd->id == ad.id)
        ad = *m_scheduledAd;
    showAgain(generation, std::move(ad), std::move(eventId));
}

QCoro::Task<> AdService::showAgain(quint64 generation, EventAd ad, QString eventId)
{
    QPointer<AdService> self(this);
    // On success activate() has already begun the next run under a new generation. The comparison
    // below keeps a late failure from stopping a run that started meanwhile.
    const AdsFailure failure = co_await activate(ad, eventId, generation);
    // A failed showing ends the run.
    if (self && failure && generation == m_scheduleGeneration)
        stopSchedule();
}

void AdService::stopSchedule()
{
    // Counting up also reaches what cancel() cannot: a showing whose request is already on its
    // way.
    ++m_scheduleGeneration;
    if (m_scheduleTimer) {
        m_parts.scheduler.cancel(*m_scheduleTimer);
        m_scheduleTimer.reset();
    }
    setScheduledAd(std::nullopt);
}

void AdService::setScheduledAd(std::optional<EventAd> ad)
{
    // Only the id decides whether listeners are told; newer content of the same ad is stored
    // silently.
    const bool same = (!ad && !m_scheduledAd) || (ad && m_scheduledAd && ad->id == m_scheduledAd->id);
    m_scheduledAd = std::move(ad);
    if (!same)
        Q_EMIT scheduledAdChanged();
}

QCoro::Task<AdsFailure> AdService::deactivateAd(QString eventId)
{
    QPointer<AdService> self(this);
    const AdsFailure failure = co_await m_parts.api.deactivateAd(eventId);
    // After a refusal the active ad and the interval run stay as they are, since the guests may
    // still see the ad.
    if (!self || failure)
        co_return failure;
    setActiveAdId(std::nullopt);
    stopSchedule();
    co_return std::nullopt;
}

} // namespace jukora::ads

#include "moc_AdService.cpp"
