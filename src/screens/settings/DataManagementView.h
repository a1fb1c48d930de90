#pragma once

#include "settings/ChangeField.h"

#include "model/BackupEntry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace jukora {
class SettingsStore;
}
Q_MOC_INCLUDE("model/SettingsStore.h")
Q_MOC_INCLUDE("webservice/APIClient.h")

namespace jukora::webservice {
class APIClient;
}

namespace jukora::settings {

// The data management screen: import the data of another account after a
// code sent to that account's address, list, create and restore server
// backups (a restore confirmed by a code sent to the DJ's own address), and
// reset the account's data on the server with such a code.
//
// Every reply that says "success": false is a failure with the service's
// message. A request's completion changes the panel it was started from only
// while that panel is still open for the same backup; the busy flags end
// whatever happened meanwhile. Tasks stop when the screen is gone.
class DataManagementView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DataManagementViewModel)
    Q_PROPERTY(jukora::webservice::APIClient *client MEMBER m_client WRITE setClient) // the web service; the settings screen hands in its own
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged) // the DJ's address comes from here
    // Import from another account.
    Q_PROPERTY(QString sourceEmail READ sourceEmail WRITE setSourceEmail NOTIFY changed)
    Q_PROPERTY(QString otpCode READ otpCode WRITE setOtpCode NOTIFY changed)
    Q_PROPERTY(bool otpSent READ otpSent NOTIFY changed)
    Q_PROPERTY(bool otpSending READ otpSending NOTIFY changed)
    Q_PROPERTY(int migrationMode READ migrationModeValue WRITE setMigrationModeValue NOTIFY changed) // 0 replace, 1 merge
    Q_PROPERTY(bool isMigrating READ isMigrating NOTIFY changed)
    Q_PROPERTY(QString migrationResult READ migrationResultText NOTIFY changed)
    Q_PROPERTY(bool migrationSuccess READ migrationSuccess NOTIFY changed)
    Q_PROPERTY(bool canSendSourceOTP READ canSendSourceOTP NOTIFY changed)
    Q_PROPERTY(bool canStartMigration READ canStartMigration NOTIFY changed)
    // Backups.
    Q_PROPERTY(QVariantList backupRows READ backupRows NOTIFY changed)
    Q_PROPERTY(int backupCount READ backupCount NOTIFY changed)
    Q_PROPERTY(qint64 maxBackups READ maxBackups NOTIFY changed)
    Q_PROPERTY(bool isLoadingBackups READ isLoadingBackups NOTIFY changed)
    Q_PROPERTY(bool isCreatingBackup READ isCreatingBackup NOTIFY changed)
    Q_PROPERTY(QString backupResult READ backupResultText NOTIFY changed)
    Q_PROPERTY(bool backupSuccess READ backupSuccess NOTIFY changed)
    Q_PROPERTY(qint64 restoreTargetId READ restoreTargetIdValue NOTIFY changed) // -1: no panel open
    Q_PROPERTY(QString restoreOtpCode READ restoreOtpCode WRITE setRestoreOtpCode NOTIFY changed)
    Q_PROPERTY(bool restoreOtpSent READ restoreOtpSent NOTIFY changed)
    Q_PROPERTY(bool restoreOtpSending READ restoreOtpSending NOTIFY changed)
    Q_PROPERTY(bool isRestoring READ isRestoring NOTIFY changed)
    Q_PROPERTY(QString restoreResult READ restoreResultText NOTIFY changed)
    Q_PROPERTY(bool restoreSuccess READ restoreSuccess NOTIFY changed)
    Q_PROPERTY(bool canConfirmRestore READ canConfirmRestore NOTIFY changed)
    // Reset.
    Q_PROPERTY(bool showResetConfirm READ showResetConfirm NOTIFY changed)
    Q_PROPERTY(QString resetOtpCode READ resetOtpCode WRITE setResetOtpCode NOTIFY changed)
    Q_PROPERTY(bool resetOtpSent READ resetOtpSent NOTIFY changed)
    Q_PROPERTY(bool resetOtpSending READ resetOtpSending NOTIFY changed)
    Q_PROPERTY(bool isResetting READ isResetting NOTIFY changed)
    Q_PROPERTY(QString resetResult READ resetResultText NOTIFY changed)
    Q_PROPERTY(bool resetSuccess READ resetSuccess NOTIFY changed)
    Q_PROPERTY(bool canPerformReset READ canPerformReset NOTIFY changed)

public:
    explicit DataManagementView(QObject *parent = nullptr);

    SettingsStore *settings() const;
    void setSettings(SettingsStore *settings);
    // Tests: the client to talk to; the application's by default.
    void setClient(webservice::APIClient *client) { m_client = client; }

    // ---- Import ------------------------------------------------------------------
    QString sourceEmail() const { return m_sourceEmail; }
    void setSourceEmail(const QString &v) { assign(m_sourceEmail, v); }
    QString otpCode() const { return m_otpCode; }
    void setOtpCode(const QString &v) { assign(m_otpCode, v); }
    bool otpSent() const { return m_otpSent; }
    bool otpSending() const { return m_otpSending; }
    MigrationMode migrationMode() const { return m_migrationMode; }
    int migrationModeValue() const { return m_migrationMode == MigrationMode::replace ? 0 : 1; }
    void setMigrationModeValue(int v) { assign(m_migrationMode, v == 1 ? MigrationMode::merge : MigrationMode::replace); }
    bool isMigrating() const { return m_isMigrating; }
    const std::optional<QString> &migrationResult() const { return m_migrationResult; }
    QString migrationResultText() const { return m_migrationResult.value_or(QString()); }
    bool migrationSuccess() const { return m_migrationSuccess; }
    bool canSendSourceOTP() const;
    bool canStartMigration() const;

    Q_INVOKABLE void sendSourceOTP();
    Q_INVOKABLE void chooseOtherAccount();
    Q_INVOKABLE void startMigration();

    // ---- Backups -----------------------------------------------------------------
    const QList<BackupEntry> &backups() const { return m_backups; }
    QVariantList backupRows() const;
    int backupCount() const { return int(m_backups.size()); }
    qint64 maxBackups() const { return m_maxBackups; }
    bool isLoadingBackups() const { return m_isLoadingBackups; }
    bool isCreatingBackup() const { return m_isCreatingBackup; }
    const std::optional<QString> &backupResult() const { return m_backupResult; }
    QString backupResultText() const { return m_backupResult.value_or(QString()); }
    bool backupSuccess() const { return m_backupSuccess; }
    const std::optional<qint64> &restoreTargetId() const { return m_restoreTargetId; }
    qint64 restoreTargetIdValue() const { return m_restoreTargetId.value_or(-1); }
    QString restoreOtpCode() const { return m_restoreOtpCode; }
    void setRestoreOtpCode(const QString &v) { assign(m_restoreOtpCode, v); }
    bool restoreOtpSent() const { return m_restoreOtpSent; }
    bool restoreOtpSending() const { return m_restoreOtpSending; }
    bool isRestoring() const { return m_isRestoring; }
    const std::optional<QString> &restoreResult() const { return m_restoreResult; }
    QString restoreResultText() const { return m_restoreResult.value_or(QString()); }
    bool restoreSuccess() const { return m_restoreSuccess; }
    bool canConfirmRestore() const;

    // Shown: loads the list (a task that ends with the screen).
    Q_INVOKABLE void appeared();
    QCoro::Task<> loadBackups();
    Q_INVOKABLE void createNewBackup();
    Q_INVOKABLE void requestRestore(qint64 backupId);
    Q_INVOKABLE void sendRestoreOTP();
    Q_INVOKABLE void confirmRestore(qint64 backupId);
    Q_INVOKABLE void cancelRestore();

    // ---- Reset -------------------------------------------------------------------
    bool showResetConfirm() const { return m_showResetConfirm; }
    QString resetOtpCode() const { return m_resetOtpCode; }
    void setResetOtpCode(const QString &v) { assign(m_resetOtpCode, v); }
    bool resetOtpSent() const { return m_resetOtpSent; }
    bool resetOtpSending() const { return m_resetOtpSending; }
    bool isResetting() const { return m_isResetting; }
    const std::optional<QString> &resetResult() const { return m_resetResult; }
    QString resetResultText() const { return m_resetResult.value_or(QString()); }
    bool resetSuccess() const { return m_resetSuccess; }
    bool canPerformReset() const;

    Q_INVOKABLE void openResetConfirm();
    Q_INVOKABLE void sendResetOTP();
    Q_INVOKABLE void performReset();
    Q_INVOKABLE void cancelReset();

Q_SIGNALS:
    void settingsChanged();
    void changed();

private:
    template <typename T>
    void assign(T &field, const T &value)
    {
        if (changeField(field, value))
            Q_EMIT changed();
    }
    // The handed-in client; nullptr (logged) when none was.
    webservice::APIClient *client() const;
    // The client for an action; without one (logged) the action's result
    // reads "not available", as a failure, and its busy flag drops.
    webservice::APIClient *clientFor(std::optional<QString> &result, bool &success, bool &busy);
    // The DJ's own address as the settings hold it now.
    QString djEmail() const;
    QCoro::Task<> sendSourceOTPTask(QString email);
    QCoro::Task<> migrationTask(QString email, QString code, MigrationMode mode);
    QCoro::Task<> createBackupTask();
    QCoro::Task<> sendRestoreOTPTask(qint64 target);
    QCoro::Task<> restoreTask(qint64 backupId, QString code);
    QCoro::Task<> sendResetOTPTask();
    QCoro::Task<> resetTask(QString code);

    QPointer<SettingsStore> m_settings;
    webservice::APIClient *m_client = nullptr;

    QString m_sourceEmail;
    QString m_otpCode;
    bool m_otpSent = false;
    bool m_otpSending = false;
    MigrationMode m_migrationMode = MigrationMode::replace;
    bool m_isMigrating = false;
    std::optional<QString> m_migrationResult;
    bool m_migrationSuccess = false;

    QList<BackupEntry> m_backups;
    bool m_isLoadingBackups = false;
    bool m_isCreatingBackup = false;
    std::optional<QString> m_backupResult;
    bool m_backupSuccess = false;
    qint64 m_maxBackups = 3;
    std::optional<qint64> m_restoreTargetId;
    QString m_restoreOtpCode;
    bool m_restoreOtpSent = false;
    bool m_restoreOtpSending = false;
    bool m_isRestoring = false;
    std::optional<QString> m_restoreResult;
    bool m_restoreSuccess = false;
    // Opening the panel (again) starts a new generation; a completion from an
    // older one leaves the panel alone.
    quint64 m_restorePanelGeneration = 0;

    bool m_showResetConfirm = false;
    QString m_resetOtpCode;
    bool m_resetOtpSent = false;
    bool m_resetOtpSending = false;
    bool m_isResetting = false;
    std::optional<QString> m_resetResult;
    bool m_resetSuccess = false;
};

} // namespace jukora::settings
