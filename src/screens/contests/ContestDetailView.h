#pragma once

#include "ContestView.h"

#include "model/AdStyle.h"
#include "model/ContestDTO.h"
#include "promotions/ContestService.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace jukora::contests {

// The detail of one contest. The contests screen makes one for each selected
// id, so its state (design copy, error, flags) never passes from one contest
// to another. It reads its contest, winner included, from the service at
// every change. Its actions (ContestDetailActions.cpp) run as tasks that
// outlive it: the service work belongs to the contest it began for, and this
// object is written only while it exists.
class ContestDetailView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ContestDetailViewModel)
    Q_PROPERTY(jukora::contests::ContestService *service READ service WRITE setService NOTIFY contestChanged)
    Q_PROPERTY(jukora::contests::ContestView *host READ host WRITE setHost NOTIFY contestChanged)
    Q_PROPERTY(QString contestId READ contestId WRITE setContestId NOTIFY contestChanged)
    Q_PROPERTY(QString eventId READ eventId WRITE setEventId NOTIFY contestChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY contestChanged)
    Q_PROPERTY(QVariantMap contest READ contestMap NOTIFY contestChanged)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QVariantList history READ history NOTIFY contestChanged)
    Q_PROPERTY(QVariantMap winner READ winnerMap NOTIFY winnerChanged)
    Q_PROPERTY(bool canPick READ canPick NOTIFY contestChanged)
    Q_PROPERTY(bool canDraw READ canDraw NOTIFY stateChanged)
    Q_PROPERTY(QString drawHint READ drawHint NOTIFY contestChanged)
    Q_PROPERTY(bool isToggling READ isToggling NOTIFY stateChanged)
    Q_PROPERTY(bool isDrawing READ isDrawing NOTIFY stateChanged)
    Q_PROPERTY(bool isResetting READ isResetting NOTIFY stateChanged)
    Q_PROPERTY(bool isDuplicating READ isDuplicating NOTIFY stateChanged)
    Q_PROPERTY(bool isSavingDesign READ isSavingDesign NOTIFY stateChanged)
    Q_PROPERTY(bool showDesignEditor READ showDesignEditor NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    /// The announcement is on its way: its button is off.
    Q_PROPERTY(bool isAnnouncing READ isAnnouncing NOTIFY stateChanged)
    /// A short confirmation after the winner was announced; empty otherwise.
    Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)
    Q_PROPERTY(bool confirmDelete READ confirmDelete WRITE setConfirmDelete NOTIFY stateChanged)
    Q_PROPERTY(bool confirmReset READ confirmReset WRITE setConfirmReset NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap preview READ preview NOTIFY designChanged)

public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit ContestDetailView(QObject *parent = nullptr);

    ContestService *service() const { return m_service; }
    void setService(ContestService *service);
    ContestListModel *contests() const { return m_list; }
    ContestView *host() const { return m_host; }
    void setHost(ContestView *host);
    QString contestId() const { return m_contestId; }
    // Set once: the screen makes a new detail for another contest.
    void setContestId(const QString &id);
    QString eventId() const { return m_eventId; }
    void setEventId(const QString &id);
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    // The contest as the service's list holds it now; null when it is gone.
    const ContestDTO *contest() const;
    bool exists() const { return contest() != nullptr; }
    QVariantMap contestMap() const;
    QVariantList entries() const;
    QVariantList history() const;
    // The contest's winner as the service's list holds it (a draw or pick
    // writes it there); null when there is none.
    std::optional<ContestWinnerDTO> displayedWinner() const;
    QVariantMap winnerMap() const;
    bool canPick() const;
    bool canDraw() const;
    QString drawHint() const;

    bool isToggling() const { return m_isToggling; }
    bool isDrawing() const { return m_isDrawing; }
    bool isResetting() const { return m_isResetting; }
    bool isDuplicating() const { return m_isDuplicating; }
    bool isSavingDesign() const { return m_isSavingDesign; }
    bool isAnnouncing() const { return m_isAnnouncing; }
    bool showDesignEditor() const { return m_showDesignEditor; }
    QString errorMessage() const { return m_errorMessage; }
    QString notice() const { return m_notice; }
    bool confirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(bool on);
    bool confirmReset() const { return m_confirmReset; }
    void setConfirmReset(bool on);

    // The editing copy of the contest's design.
    const ContestDesign &design() const { return m_design; }
    void setDesign(const ContestDesign &design);

    // The preview card's background: two colours, and whether they run
    // from the top-leading corner (else from the leading edge).
    struct PreviewGradient {
        QColor start;
        QColor end;
        bool diagonal = false;
        bool operator==(const PreviewGradient &) const = default;
    };
    static PreviewGradient previewGradient(const ContestDesign &design);
    // What the preview card draws: "start", "end", "diagonal", "textColor", "accentColor".
    QVariantMap preview() const;

    // The winner announcement as guests read it.
    static QString announcementText(const QString &guestName, const QString &prize);

    // Each time the detail comes on screen: the design copy from the contest.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void toggleActive(bool on);
    Q_INVOKABLE void runDuplicate();
    Q_INVOKABLE void runDelete();
    Q_INVOKABLE void runNewRound();
    Q_INVOKABLE void pickWinner(const QString &entryId);
    Q_INVOKABLE void copyVerifyLink(const QString &link);
    // Opens http and https links only; false when nothing was opened.
    Q_INVOKABLE bool openVerifyLink(const QString &link);
    Q_INVOKABLE void announceWinner();
    Q_INVOKABLE void refreshWinnerStatus();
    Q_INVOKABLE void removeHistoryEntry(const QString &historyEntryId);
    Q_INVOKABLE void toggleDesignEditor();
    Q_INVOKABLE void saveEditedDesign();
    Q_INVOKABLE void drawWinner();
    Q_INVOKABLE void setNotifyAllOnWin(bool on);
    Q_INVOKABLE QString text(const QString &key) const;

    // Written by the tasks.
    void setFlag(bool ContestDetailView::*flag, bool on);
    void setErrorMessage(const QString &text);
    void setNotice(const QString &text);
    void closeDesignEditor() { setFlag(&ContestDetailView::m_showDesignEditor, false); }

    bool m_isToggling = false;
    bool m_isDrawing = false;
    bool m_isResetting = false;
    bool m_isDuplicating = false;
    bool m_isSavingDesign = false;
    bool m_isAnnouncing = false;
    bool m_showDesignEditor = false;

Q_SIGNALS:
    void contestChanged();
    // Only when the entry list itself changed: a live count leaves it alone.
    void entriesChanged();
    void winnerChanged();
    void stateChanged();
    void designChanged();

private:
    void contestsChanged();
    // The reload its host runs; the service's load without a host.
    std::function<QCoro::Task<>()> reloader() const;

    QPointer<ContestService> m_service;
    ContestListModel *m_list;
    QPointer<ContestView> m_host;
    QString m_contestId;
    QString m_eventId;
    QString m_errorMessage;
    QString m_notice;
    bool m_confirmDelete = false;
    bool m_confirmReset = false;
    ContestDesign m_design;
    UrlOpener m_openUrl;
    QMetaObject::Connection m_serviceConnection;
    std::optional<QList<ContestEntryDTO>> m_shownEntries; // shares the list the rows were made from
};

} // namespace jukora::contests
