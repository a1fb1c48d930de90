#pragma once

#include "AdsApi.h"

#include "live/AdServiceApi.h"
#include "live/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QHash>
#include <QSet>

#include <functional>

namespace jukora::platform {
class PreferencesStore;
}

namespace jukora::ads {

struct AdServiceParts {
    AdsApi &api;
    platform::PreferencesStore &preferences;
    // The interval task's clock.
    live::Scheduler &scheduler;
    // The ads demo mode put in the list: kept in memory only, never stored
    // or sent. Empty: the ids demo mode keeps under "demo_ad_ids".
    std::function<QSet<QUuid>()> demoAdIds;
};

// The DJ's sponsor ads: kept in the preferences store under "jukora_ads",
// mirrored to the web service, shown on the guest page one at a time and, in
// interval mode, shown again every interval. Main thread only.
class AdService : public live::AdServiceApi {
    Q_OBJECT

public:
    static constexpr auto kUserDefaultsKey = "jukora_ads";
    static constexpr auto kUnreadableKey = "jukora_ads.unreadable";
    static constexpr auto kDemoAdIdsKey = "demo_ad_ids";

    explicit AdService(AdServiceParts parts, QObject *parent = nullptr);
    ~AdService() override;

    // live::AdServiceApi
    void setOnAdActivated(AdActivated callback) override;
    std::optional<QUuid> activeAdId() const override { return m_activeAdId; }
    void setActiveAdId(std::optional<QUuid> id) override;
    QCoro::Task<> fetchAds() override;
    QString overlayAdCardThemedHTML(QString emoji, QString headline, QString subtext) const override;
    QString overlayAdCardOriginalHTML(EventAd ad, AdDesign design) const override;
    QList<EventAd> ads() const override { return m_ads; }
    void modifyAds(const std::function<void(QList<EventAd> &)> &edit) override;

    // The application's service (the last one made that still lives).
    static AdService *shared();
    AdsApi &api() const { return m_parts.api; }

    bool isActivating() const { return m_isActivating; }
    // The ad an interval task is showing (its copy), while one runs.
    const std::optional<EventAd> &scheduledAd() const { return m_scheduledAd; }
    bool isDemoAd(const QUuid &id) const;

    void loadAds();
    void saveAds();
    void addAd(EventAd ad);
    void updateAd(EventAd ad);
    QCoro::Task<> duplicateAd(QUuid id);
    // Deletes the ad. An ad the guests still see on the event's page is
    // stopped there first; when the stop fails the ad stays and the
    // failure's text comes back.
    QCoro::Task<AdsFailure> deleteAd(QUuid id, QString eventId);
    bool isDeleting(const QUuid &id) const { return m_deletingIds.contains(id); }
    // Asks the web service which ad the event's guest page shows (after a
    // restart the app knows none). A reply that crossed a local activation,
    // stop or deletion is dropped.
    QCoro::Task<> refreshShownAd(QString eventId);
    // The guest page shows an ad that is not (or no longer) in the list.
    bool showsUnlistedAd() const { return m_showsUnlistedAd; }
    // Shows the ad on the event's guest page; the failure's text, or nothing.
    QCoro::Task<AdsFailure> activateAd(EventAd ad, QString eventId);
    // Sends a saved change of the ad the event's guest page shows now, so the
    // guests see it at once: no showing is counted and an interval task keeps
    // its clock. Nothing is sent for an ad that is not shown; the failure's
    // text, or nothing.
    QCoro::Task<AdsFailure> updateShownAd(EventAd ad, QString eventId);
    void startSchedule(EventAd ad, QString eventId);
    QCoro::Task<AdsFailure> deactivateAd(QString eventId);

    // The interval in use: minutes between showings, kept to 1...120.
    static qint64 effectiveIntervalMinutes(const AdSchedule &schedule);
    // The web service's list with what only this machine knows of each ad
    // kept from `local`: content type, image address, interval, duration,
    // start delay, enabled flag, and the larger show count.
    static QList<EventAd> mergedWithLocal(QList<EventAd> server, const QList<EventAd> &local);

Q_SIGNALS:
    // adsChanged() comes from live::AdServiceApi.
    void activeAdIdChanged();
    void showsUnlistedAdChanged();
    void deletingChanged();
    void isActivatingChanged();
    void scheduledAdChanged();
    // The web service refused a new ad, which left the list again.
    void adCreateFailed(QString name, QString message);

private:
    // The activation's request: the ad's snippet in its display mode.
    QCoro::Task<AdsFailure> sendActivation(const EventAd &ad, const QString &eventId);
    QCoro::Task<AdsFailure> activate(EventAd ad, QString eventId, quint64 scheduleGeneration);
    QCoro::Task<> createOnService(EventAd ad);
    QCoro::Task<> sendQuietly(std::function<QCoro::Task<AdsFailure>()> call);
    QCoro::Task<> uploadLocalAds(quint64 since);
    // Takes the web service's list (merged with what only this machine knows).
    QCoro::Task<> reloadFromService(quint64 since);
    // Ads added, edited or deleted here after `since` (a value of
    // m_localChangeCount) keep their local state against the reply.
    void takeServiceList(QList<EventAd> server, quint64 since);
    void noteLocalChange(const QUuid &id);
    void setAds(QList<EventAd> ads);
    void removeLocally(const QUuid &id);
    void setShowsUnlistedAd(bool value);
    void setActivating(bool value);
    void stopSchedule();
    void setScheduledAd(std::optional<EventAd> ad);
    void scheduleFired(quint64 generation, EventAd ad, QString eventId);
    QCoro::Task<> showAgain(quint64 generation, EventAd ad, QString eventId);
    QList<EventAd> demoAdsInList() const;
    // The first ad with the id, or -1.
    qsizetype indexOfAd(const QUuid &id) const;

    AdServiceParts m_parts;
    QList<EventAd> m_ads;
    std::optional<QUuid> m_activeAdId;
    bool m_showsUnlistedAd = false;
    // Moves on with every change of the shown ad made here or reported
    // live; a read of the shown ad from before such a change is dropped.
    quint64 m_shownAdChanges = 0;
    QSet<QUuid> m_deletingIds;
    bool m_isActivating = false;
    AdActivated m_onAdActivated;
    // Each start or stop of the interval task moves the generation on; a
    // timer or showing of an older generation does nothing.
    quint64 m_scheduleGeneration = 0;
    std::optional<live::Scheduler::TaskId> m_scheduleTimer;
    std::optional<EventAd> m_scheduledAd;
    // Counts the DJ's adds, edits and deletes; a list reply that was asked
    // for before a change must not undo it.
    quint64 m_localChangeCount = 0;
    QHash<QUuid, quint64> m_lastLocalChange;
};

} // namespace jukora::ads
