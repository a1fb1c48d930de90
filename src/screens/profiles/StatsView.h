#pragma once

#include "StatsFigures.h"

#include "ui/ReceivedObject.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace jukora {
class SettingsStore;
}
namespace jukora::live {
class EventSession;
class MessageStore;
class RequestStore;
}
Q_MOC_INCLUDE("model/SettingsStore.h")
Q_MOC_INCLUDE("live/EventSession.h")
Q_MOC_INCLUDE("ProfilesCalls.h")
Q_MOC_INCLUDE("live/MessageStore.h")
Q_MOC_INCLUDE("live/RequestStore.h")

namespace jukora::profiles {

class ProfilesCalls;

// The DJ's figures: totals over all events, live figures of the active event,
// the status bar, the events table (two events or more) and the ten
// most-voted requests, with the CSV export. A failed load shows the active
// event's live counters as the one entry.
//
// Only the newest load writes its result and ends the busy flag; a reply for
// a screen that went away does nothing. The figures are the service's: until
// the first load lands the screen shows that they are loading (never zeros),
// and a change of the live request or message list (what the most-voted list
// shows) loads them again, so the two agree; a change while a load runs loads
// once more after it.
class StatsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StatsViewModel)
    Q_PROPERTY(jukora::profiles::ProfilesCalls *api MEMBER m_api WRITE setApi) // the statistics call; JukoraApp hands in its own
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged) // the active event
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged) // live counters and guests
    Q_PROPERTY(jukora::live::RequestStore *requestStore READ requestStore WRITE setRequestStore NOTIFY requestStoreChanged) // the most-voted requests
    Q_PROPERTY(jukora::live::MessageStore *messageStore READ messageStore WRITE setMessageStore NOTIFY messageStoreChanged) // unread messages
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadChanged)
    // A load has landed (or fell back to the live counters): the figures can be shown.
    Q_PROPERTY(bool hasFigures READ hasFigures NOTIFY loadChanged)
    // Six {title, value, subtitle, icon, color} maps.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY liveChanged)
    // {pending, confirmed, played, declined, total}
    Q_PROPERTY(QVariantMap statusCounts READ statusCounts NOTIFY loadChanged)
    Q_PROPERTY(bool showEventsTable READ showEventsTable NOTIFY loadChanged)
    // {eventName, djName, isActive, figures: [{label, value, color}]} per event.
    Q_PROPERTY(QVariantList eventRows READ eventRows NOTIFY liveChanged)
    // {rank, title, artist, voteCount, status, statusText, statusColor} of the ten most-voted requests.
    Q_PROPERTY(QVariantList topRequests READ topRequests NOTIFY liveChanged)
    // The failure of the last export; empty when there is none.
    Q_PROPERTY(QString exportError READ exportError NOTIFY exportChanged)
    // The confirmation of the last export ("CSV-Datei gespeichert: …"); empty after a failure.
    Q_PROPERTY(QString exportConfirmation READ exportConfirmation NOTIFY exportChanged)
    // The name the export's dialog proposes, taken with the text at the press.
    Q_PROPERTY(QString exportFileName READ exportFileName NOTIFY exportChanged)

public:
    static constexpr qsizetype kTopCount = 10;

    explicit StatsView(QObject *parent = nullptr);
    ~StatsView() override;

    SettingsStore *settings() const;
    void setSettings(SettingsStore *settings);
    live::EventSession *session() const;
    void setSession(live::EventSession *session);
    live::RequestStore *requestStore() const;
    void setRequestStore(live::RequestStore *requestStore);
    live::MessageStore *messageStore() const;
    void setMessageStore(live::MessageStore *messageStore);
    void setApi(ProfilesCalls *api) { m_api = api; }

    const QList<SingleEventStats> &allEventStats() const { return m_allEventStats; }
    bool isLoading() const { return m_isLoading; }
    bool hasFigures() const { return m_hasFigures; }
    QString loadError() const { return m_loadError; }
    StatsTotals totals() const { return statsTotals(m_allEventStats); }
    QVariantList tiles() const;
    QVariantMap statusCounts() const;
    bool showEventsTable() const { return m_allEventStats.size() >= 2; }
    QVariantList eventRows() const;
    QVariantList topRequests() const;
    QString exportError() const { return m_exportError; }
    QString exportConfirmation() const { return m_exportConfirmation; }
    QString exportFileName() const { return m_pendingExportName; }

    Q_INVOKABLE void reloadStats();
    // The bar's block widths for the offered width (pending, confirmed, played, declined).
    Q_INVOKABLE QVariantList barWidths(double offeredWidth) const;
    // The export button: the text as it is now, kept for the dialog's answer.
    Q_INVOKABLE void exportStatsCSV();
    QString pendingExport() const { return m_pendingExport; }
    // The dialog's answer (a typed name, a missing ".csv" and a folder still to
    // be made all work): writes the kept text, atomically, UTF-8 without BOM.
    // A failure keeps the text for another try.
    Q_INVOKABLE bool writeExport(const QUrl &file);
    // The text of the export from the screen's data now.
    QString csvText() const;

Q_SIGNALS:
    void settingsChanged();
    void sessionChanged();
    void requestStoreChanged();
    void messageStoreChanged();
    void loadChanged();
    void liveChanged();
    void exportChanged();

private:
    // The handed-in calls; nullptr (logged, and "not available" shown) when none were.
    ProfilesCalls *api();
    QCoro::Task<> loadStats(quint64 generation);
    // The live lists changed: the figures are loaded again.
    void liveListsChanged();

    ui::ReceivedObject<SettingsStore> m_settings {this};
    ui::ReceivedObject<live::EventSession> m_session {this};
    ui::ReceivedObject<live::RequestStore> m_requestStore {this};
    ui::ReceivedObject<live::MessageStore> m_messageStore {this};
    ProfilesCalls *m_api = nullptr;
    QList<SingleEventStats> m_allEventStats;
    bool m_isLoading = false;
    bool m_hasFigures = false;
    bool m_reloadAfterLoad = false;
    QString m_loadError;
    quint64 m_loadGeneration = 0;
    QString m_pendingExport;
    QString m_pendingExportName;
    QString m_exportError;
    QString m_exportConfirmation;
};

} // namespace jukora::profiles
