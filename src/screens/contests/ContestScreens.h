#pragma once

#include "model/AdStyle.h"
#include "model/ContestDTO.h"
#include "model/SettingsStore.h"
#include "ContestRows.h"
#include "promotions/ContestService.h"
#include "ui/ReceivedObject.h"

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

// The contests screen: the list of the service's contests and the detail of
// the selected one. It keeps no copy of a contest, only the selected id.
class ContestView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ContestViewModel)
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged) // the active event comes from here
    Q_PROPERTY(jukora::contests::ContestService *service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(jukora::contests::ContestListModel *contests READ contests CONSTANT) // the service's list as rows
    Q_PROPERTY(QString eventId READ eventId NOTIFY eventIdChanged)
    Q_PROPERTY(bool showCreate READ showCreate WRITE setShowCreate NOTIFY showCreateChanged)
    Q_PROPERTY(QString selectedContestId READ selectedContestId WRITE setSelectedContestId NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelectedContest READ hasSelectedContest NOTIFY selectionChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int listState READ listState NOTIFY listStateChanged)
    Q_PROPERTY(QString listError READ listError NOTIFY listStateChanged)
    Q_PROPERTY(QString renamingContestId READ renamingContestId NOTIFY renamingChanged)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY renamingChanged)

public:
    // What the list pane shows.
    enum class ListState { loading = 0, empty = 1, failed = 2, list = 3 };
    Q_ENUM(ListState)

    explicit ContestView(QObject *parent = nullptr);

    SettingsStore *settings() const { return m_settings.get(); }
    void setSettings(SettingsStore *settings);
    ContestService *service() const { return m_service; }
    void setService(ContestService *service);
    ContestListModel *contests() const { return m_list; }
    QString eventId() const;

    bool showCreate() const { return m_showCreate; }
    void setShowCreate(bool on);
    QString selectedContestId() const { return m_selectedContestId; }
    void setSelectedContestId(const QString &id);
    bool hasSelectedContest() const;
    bool isLoading() const { return m_isLoading; }
    int listState() const;
    // The failed load's text while the list is empty (else empty).
    QString listError() const;
    QString renamingContestId() const { return m_renamingContestId; }
    QString renameText() const { return m_renameText; }
    void setRenameText(const QString &text);

    // Each time the screen is shown.
    Q_INVOKABLE void appeared() { load(); }
    QCoro::Task<> load();
    Q_INVOKABLE void startRename(const QString &contestId);
    Q_INVOKABLE void saveRename();
    Q_INVOKABLE void endRename();
    Q_INVOKABLE void duplicate(const QString &contestId);
    Q_INVOKABLE void remove(const QString &contestId);
    Q_INVOKABLE bool canDelete(const QString &contestId) const;
    // The creation sheet's report: the new contest is selected.
    void contestCreated(const ContestDTO &contest);
    Q_INVOKABLE QString text(const QString &key) const;

Q_SIGNALS:
    void settingsChanged();
    void serviceChanged();
    void eventIdChanged();
    void showCreateChanged();
    void selectionChanged();
    void isLoadingChanged();
    void listStateChanged();
    void renamingChanged();

private:
    void setLoading(bool on);

    ui::ReceivedObject<SettingsStore> m_settings {this, [this] {
        emit settingsChanged();
        emit eventIdChanged();
    }};
    QPointer<ContestService> m_service;
    ContestListModel *m_list;
    bool m_showCreate = false;
    QString m_selectedContestId;
    bool m_isLoading = false;
    QString m_renamingContestId;
    QString m_renameText;
    QList<QMetaObject::Connection> m_serviceConnections;
};

// The sheet that creates a contest. Made afresh for each presentation; its
// request belongs to a task that outlives it and writes the sheet only while
// it exists.
class ContestCreateSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ContestCreateSheetModel)
    Q_PROPERTY(jukora::contests::ContestService *service READ service WRITE setService NOTIFY formChanged)
    Q_PROPERTY(jukora::contests::ContestView *host READ host WRITE setHost NOTIFY formChanged)
    Q_PROPERTY(QString eventId READ eventId WRITE setEventId NOTIFY formChanged)
    Q_PROPERTY(int selectedType READ selectedType WRITE setSelectedType NOTIFY formChanged)
    Q_PROPERTY(QString title MEMBER m_title NOTIFY formChanged)
    Q_PROPERTY(QString prize MEMBER m_prize NOTIFY formChanged)
    Q_PROPERTY(QString description MEMBER m_description NOTIFY formChanged)
    Q_PROPERTY(QString triviaQuestion MEMBER m_triviaQuestion NOTIFY formChanged)
    Q_PROPERTY(QString triviaAnswer MEMBER m_triviaAnswer NOTIFY formChanged)
    Q_PROPERTY(QString triviaWrongAnswer1 MEMBER m_triviaWrongAnswer1 NOTIFY formChanged)
    Q_PROPERTY(QString triviaWrongAnswer2 MEMBER m_triviaWrongAnswer2 NOTIFY formChanged)
    Q_PROPERTY(QString emoji MEMBER m_emoji NOTIFY formChanged)
    Q_PROPERTY(bool notifyAllOnWin MEMBER m_notifyAllOnWin NOTIFY formChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY formChanged)
    Q_PROPERTY(bool isTrivia READ isTrivia NOTIFY formChanged)
    Q_PROPERTY(QString typeSymbol READ typeSymbol NOTIFY formChanged)
    Q_PROPERTY(QString typeGuestText READ typeGuestText NOTIFY formChanged)
    Q_PROPERTY(QVariantList types READ types CONSTANT)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)

public:
    explicit ContestCreateSheet(QObject *parent = nullptr);

    ContestService *service() const { return m_service; }
    void setService(ContestService *service);
    ContestListModel *contests() const { return m_list; }
    ContestView *host() const { return m_host; }
    void setHost(ContestView *host);
    QString eventId() const { return m_eventId; }
    void setEventId(const QString &id);
    int selectedType() const { return int(m_selectedType); }
    void setSelectedType(int type);
    ContestType type() const { return m_selectedType; }
    void setText(QString ContestCreateSheet::*field, const QString &text);

    bool canCreate() const;
    bool isTrivia() const { return m_selectedType == ContestType::trivia; }
    QString typeSymbol() const { return symbolOf(m_selectedType); }
    QString typeGuestText() const { return guestText(m_selectedType); }
    // One entry per type, in order: {"name", "symbol"}.
    QVariantList types() const;
    bool isCreating() const { return m_isCreating; }
    QString errorMessage() const { return m_errorMessage; }

    Q_INVOKABLE void createContest();
    Q_INVOKABLE QString text(const QString &key) const;
    // Written by the create task.
    void setCreating(bool on);
    void setErrorMessage(const QString &text);
    void finished() { emit closeRequested(); }

    QString m_title;
    QString m_prize;
    QString m_description;
    QString m_triviaQuestion;
    QString m_triviaAnswer;
    QString m_triviaWrongAnswer1;
    QString m_triviaWrongAnswer2;
    QString m_emoji = QStringLiteral("🎁");
    bool m_notifyAllOnWin = false;

Q_SIGNALS:
    void formChanged();
    void stateChanged();
    void closeRequested();

private:
    QPointer<ContestService> m_service;
    ContestListModel *m_list;
    QPointer<ContestView> m_host;
    QString m_eventId;
    ContestType m_selectedType = ContestType::tombola;
    bool m_isCreating = false;
    QString m_errorMessage;
};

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

// The design editor: background, font and colours of the detail's editing
// copy. Every choice is written into that copy at once; the editor keeps
// only which background controls it shows.
class ContestDesignEditorView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ContestDesignEditorViewModel)
    Q_PROPERTY(jukora::contests::ContestDetailView *detail READ detail WRITE setDetail NOTIFY designChanged)
    Q_PROPERTY(int bgMode READ bgMode NOTIFY bgModeChanged)
    Q_PROPERTY(QString selectedGradient READ selectedGradient NOTIFY designChanged)
    Q_PROPERTY(QString solidColor READ solidColor NOTIFY designChanged)
    Q_PROPERTY(QString fontPreset READ fontPreset NOTIFY designChanged)
    Q_PROPERTY(QString textColor READ textColor NOTIFY designChanged)
    Q_PROPERTY(QString accentColor READ accentColor NOTIFY designChanged)

public:
    explicit ContestDesignEditorView(QObject *parent = nullptr);

    ContestDetailView *detail() const { return m_detail; }
    void setDetail(ContestDetailView *detail);
    int bgMode() const { return int(m_bgMode); }
    // The outlined swatch's preset; empty unless the background is a gradient.
    QString selectedGradient() const;
    // What the "Farbe" well shows: the solid colour, else the default one.
    QString solidColor() const;
    QString fontPreset() const;
    QString textColor() const;
    QString accentColor() const;

    // When the editor comes on screen: the mode of the design's background.
    Q_INVOKABLE void appeared();
    // A segment picked: the background starts afresh in that mode.
    Q_INVOKABLE void pickMode(int mode);
    Q_INVOKABLE void pickGradient(const QString &preset);
    Q_INVOKABLE void pickSolidColor(const QColor &color);
    Q_INVOKABLE void pickFont(const QString &preset);
    Q_INVOKABLE void pickTextColor(const QColor &color);
    Q_INVOKABLE void pickAccentColor(const QColor &color);

Q_SIGNALS:
    void designChanged();
    void bgModeChanged();

private:
    ContestDesign design() const;
    void write(const std::function<void(ContestDesign &)> &change);

    QPointer<ContestDetailView> m_detail;
    BgMode m_bgMode = BgMode::gradient;
};

} // namespace jukora::contests
