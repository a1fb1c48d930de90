#pragma once

#include "model/ContestDTO.h"
#include "model/EventAd.h"
#include "model/MusicRequest.h"
#include "platform/PreferencesHandle.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace jukora::live {
class RequestStore;
class MessageStore;
} // namespace jukora::live

namespace jukora::app {

// The four lists demo mode fills. The ad and contest lists belong to services
// that may not exist yet; an absent editor leaves that list alone.
struct DemoLists {
    live::RequestStore *requests = nullptr;
    live::MessageStore *messages = nullptr;
    std::function<void(const std::function<void(QList<EventAd> &)> &)> modifyAds;
    std::function<void(const std::function<void(QList<ContestDTO> &)> &)> modifyContests;
};

// Demo mode: sample requests, messages, contests and ads put into the live
// lists so that a new DJ can try the console without an event. Nothing is sent
// to the web service and no sample record is stored; only the flag and the
// identifiers of the inserted ads survive a restart. Main thread only.
class DemoDataManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the one demo data manager.")
    /// Demo data has been loaded and not removed.
    Q_PROPERTY(bool isDemoActive READ isDemoActive NOTIFY isDemoActiveChanged)
    /// How many ads loading inserted (their ids are kept for removal).
    Q_PROPERTY(int demoAdCount READ demoAdCount NOTIFY demoAdIdsChanged)

public:
    static constexpr auto kActiveKey = "demo_active";
    static constexpr auto kAdIdsKey = "demo_ad_ids";
    static constexpr auto kContestPrefix = "demo-contest-";

    // now: the clock the sample times are taken from (tests fix it).
    explicit DemoDataManager(platform::PreferencesHandle store, std::function<QDateTime()> now = {},
                             QObject *parent = nullptr);

    static DemoDataManager &shared();

    bool isDemoActive() const { return m_isDemoActive; }
    const QSet<QUuid> &demoAdIds() const { return m_demoAdIds; }
    int demoAdCount() const { return int(m_demoAdIds.size()); }

    void loadDemoData(const DemoLists &lists);
    void clearDemoData(const DemoLists &lists);
    // The live lists the application gives (the central state's); the
    // calls without lists fill and empty these. Nothing until they are set.
    void setLists(DemoLists lists);
    void loadDemoData();
    void clearDemoData();

    // The samples, made at the first call and anew at every load, in the
    // interface language of that moment (their prose only: song titles and
    // artists are the same in every language); ads are made anew at every load.
    const QList<MusicRequest> &sampleRequests();
    const QList<GuestMessage> &sampleMessages();
    const QList<ContestDTO> &sampleContests();
    QList<EventAd> makeSampleAds() const;

Q_SIGNALS:
    void isDemoActiveChanged();
    void demoAdIdsChanged();

private:
    bool hasLists() const;
    void setDemoActive(bool value);
    void setDemoAdIds(QSet<QUuid> ids);
    void writeAdIds();
    QString minutesAgo(int minutes) const;
    QString text(const char *key) const;
    void makeSamples();

    platform::PreferencesHandle m_store;
    std::function<QDateTime()> m_now;
    DemoLists m_lists;
    bool m_isDemoActive = false;
    QSet<QUuid> m_demoAdIds;
    std::optional<QList<MusicRequest>> m_requests;
    QList<GuestMessage> m_messages;
    QList<ContestDTO> m_contests;
};

} // namespace jukora::app
