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

    // clang-format 14 indents the bodies of these lambdas to the initialiser's brace: laid out by hand.
    // clang-format off
    ui::ReceivedObject<SettingsStore> m_settings {this, [this] {
        Q_EMIT settingsChanged();
        Q_EMIT eventIdChanged();
    }};
    // clang-format on
    QPointer<ContestService> m_service;
    ContestListModel *m_list;
    bool m_showCreate = false;
    QString m_selectedContestId;
    bool m_isLoading = false;
    QString m_renamingContestId;
    QString m_renameText;
    QList<QMetaObject::Connection> m_serviceConnections;
};

} // namespace jukora::contests
