#pragma once

#include "RequestRows.h"
#include "SessionTrackPaths.h"

#include "live/DeckHandOff.h"
#include "live/EventSession.h"
#include "live/RequestDesk.h"
#include "live/Scheduler.h"
#include "model/SettingsStore.h"
#include "ui/ReceivedObject.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace jukora::console {

// The requests screen: the requests of one status at a time behind a
// four-segment picker with counts, the export bar on the confirmed tab, and
// after a successful export the question whether the exported requests are
// now played.
class RequestsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RequestsViewModel)
    Q_PROPERTY(jukora::live::RequestDesk *requests READ requests WRITE setRequests NOTIFY requestsChanged) // the requests, export and played
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged)     // the event's tracks (library marks)
    Q_PROPERTY(jukora::live::DeckHandOff *deck READ deck WRITE setDeck NOTIFY deckChanged)                 // the DJ program (deck buttons)
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged)      // the active event and its preferences
    /// "pending", "confirmed", "played" or "declined".
    Q_PROPERTY(QString selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    /// The segments' statuses in picker order, and their labels with counts.
    Q_PROPERTY(QStringList tabs READ tabs CONSTANT)
    Q_PROPERTY(QStringList tabLabels READ tabLabels NOTIFY shownChanged)
    Q_PROPERTY(jukora::console::RequestRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY shownChanged)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY selectedTabChanged)
    Q_PROPERTY(QString emptyTitleKey READ emptyTitleKey NOTIFY selectedTabChanged)
    Q_PROPERTY(QString emptyDescriptionKey READ emptyDescriptionKey NOTIFY selectedTabChanged)
    /// The export bar shows (confirmed tab).
    Q_PROPERTY(bool showsExportBar READ showsExportBar NOTIFY selectedTabChanged)
    /// The active event names a DJ software: the bar offers the export; else the hint.
    Q_PROPERTY(bool hasDjSoftware READ hasDjSoftware NOTIFY shownChanged)
    Q_PROPERTY(QString djSoftwareName READ djSoftwareName NOTIFY shownChanged)
    Q_PROPERTY(QString eventName READ eventName NOTIFY shownChanged)
    Q_PROPERTY(int confirmedCount READ confirmedCount NOTIFY shownChanged)
    Q_PROPERTY(bool canExport READ canExport NOTIFY shownChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)
    /// The outcome of the last export; empty when none.
    Q_PROPERTY(QString exportMessage READ exportMessage NOTIFY exportMessageChanged)
    /// The message reports a refusal or an error (warning look) rather than success.
    Q_PROPERTY(bool exportMessageIsFailure READ exportMessageIsFailure NOTIFY exportMessageChanged)
    Q_PROPERTY(bool showPostExportResetAlert READ showPostExportResetAlert NOTIFY showPostExportResetAlertChanged)

public:
    static constexpr std::chrono::milliseconds kExportMessageLifetime {3000};

    explicit RequestsView(QObject *parent = nullptr);
    ~RequestsView() override;

    // Tests drive the 3-second clearing with their own clock.
    void setScheduler(live::Scheduler *scheduler);

    live::RequestDesk *requests() const { return m_requests.get(); }
    void setRequests(live::RequestDesk *requests);
    live::EventSession *session() const { return m_session.session(); }
    void setSession(live::EventSession *session);
    live::DeckHandOff *deck() const { return m_deck.get(); }
    void setDeck(live::DeckHandOff *deck);
    SettingsStore *settings() const { return m_settings.get(); }
    void setSettings(SettingsStore *settings);
    QString selectedTab() const { return toWire(m_selectedTab); }
    void setSelectedTab(const QString &tab);
    RequestStatus selectedStatus() const { return m_selectedTab; }
    void setSelectedStatus(RequestStatus status);

    QStringList tabs() const;
    QStringList tabLabels() const { return m_shown.tabLabels; }
    RequestRowsModel *rows() const { return m_rows; }
    bool isEmpty() const { return m_shown.isEmpty; }
    QString emptyIcon() const;
    QString emptyTitleKey() const;
    QString emptyDescriptionKey() const;
    bool showsExportBar() const { return m_selectedTab == RequestStatus::confirmed; }
    bool hasDjSoftware() const { return !m_shown.djSoftwareKey.isEmpty(); }
    QString djSoftwareName() const;
    QString eventName() const { return m_shown.eventName; }
    int confirmedCount() const { return m_shown.confirmedCount; }
    bool canExport() const { return m_shown.canExport; }
    bool isExporting() const { return m_isExporting; }
    QString exportMessage() const { return m_exportMessage.value_or(QString()); }
    bool hasExportMessage() const { return m_exportMessage.has_value(); }
    bool exportMessageIsFailure() const { return m_exportMessageIsFailure; }
    bool showPostExportResetAlert() const { return m_showPostExportResetAlert; }
    // The requests of the last successful export, for the reset.
    const QList<qint64> &exportedRequestIds() const { return m_exportedRequestIds; }

    // The list of the selected tab, in the request store's order.
    QList<MusicRequest> currentRequests() const;

    // The export button. A second press while an export runs does nothing.
    Q_INVOKABLE void startExport();
    // "export_reset_yes": marks the exported requests played, one after another.
    Q_INVOKABLE void markExportedAsPlayed();
    // Either button of the reset alert closes it.
    Q_INVOKABLE void closeResetAlert();

    // The task behind startExport, for tests that await it.
    QCoro::Task<> runExport();
    // Sends played for each id whose request is still confirmed, one at a time;
    // stops when the active event changes meanwhile.
    static QCoro::Task<> markPlayedInTurn(QPointer<live::RequestDesk> requests, QPointer<SettingsStore> settings,
                                          QList<qint64> ids, QString eventId);

Q_SIGNALS:
    void requestsChanged();
    void sessionChanged();
    void deckChanged();
    void settingsChanged();
    void selectedTabChanged();
    void shownChanged();
    void isExportingChanged();
    void exportMessageChanged();
    void showPostExportResetAlertChanged();

private:
    struct Shown {
        QStringList tabLabels;
        QString djSoftwareKey;
        QString eventName;
        int confirmedCount = 0;
        bool isEmpty = true;
        bool canExport = false;
        bool operator==(const Shown &) const = default;
    };

    void refresh();
    void refreshIfDeckChanged();
    const AppSettings &settingsInUse() const;
    void rebuildRows();
    void setIsExporting(bool value);
    void setExportMessage(std::optional<QString> text, bool failure = false);
    void setShowPostExportResetAlert(bool value);
    live::Scheduler &scheduler();

    // clang-format 14 indents the bodies of these lambdas to the initialiser's brace: laid out by hand.
    // clang-format off
    ui::ReceivedObject<live::RequestDesk> m_requests {this, [this] {
        Q_EMIT requestsChanged();
        refresh();
    }};
    SessionTrackPaths m_session {this, [this] { refresh(); }, [this] {
        Q_EMIT sessionChanged();
        refresh();
    }};
    ui::ReceivedObject<live::DeckHandOff> m_deck {this, [this] {
        Q_EMIT deckChanged();
        refresh();
    }};
    ui::ReceivedObject<SettingsStore> m_settings {this, [this] {
        Q_EMIT settingsChanged();
        refresh();
    }};
    // clang-format on
    RequestStatus m_selectedTab = RequestStatus::pending;
    RequestRowsModel *m_rows;
    bool m_deckReady = false; // as the rows were last built
    Shown m_shown;
    bool m_isExporting = false;
    std::optional<QString> m_exportMessage;
    bool m_exportMessageIsFailure = false;
    bool m_showPostExportResetAlert = false;
    QList<qint64> m_exportedRequestIds;
    live::SchedulerChoice m_scheduler;
};

} // namespace jukora::console
