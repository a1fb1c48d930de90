/*
 * Drives import, backup, restore and reset requests to the server for a QML screen. An action
 * method raises its busy flag, clears its old result, emits changed, then starts a coroutine whose
 * discarded QCoro task keeps running on its own. The coroutine takes copies of its inputs, awaits
 * the client and writes the outcome back into the members. A successful import, backup, restore or
 * reset then awaits loadBackups, so the list follows the server. Since the properties other than
 * client and settings share the one changed signal, a group of fields is set first and announced
 * once.
 */
#include "DataManagementView.h"
#include "ui/HandedIn.h"

#include "settings/BackupRow.h"

#include "webservice/APIClient.h"

#include "model/Graphemes.h"
#include "model/LocalizedString.h"
#include "model/SettingsStore.h"


namespace jukora::settings {

namespace {

// A refusal in a reply that came with a success status.
bool saysNo(const std::optional<bool> &success)
{
    // An absent flag is no refusal: nullopt and true give false here, and only a present false
    // gives true.
    return success.has_value() && !*success;
}

// A present but empty message also gets the fallback, so the text put after a failure prefix does
// not come out blank.
QString messageOr(const std::optional<QString> &message, const char *fallback)
{
    return message && !message->isEmpty() ? *message : QString::fromUtf8(fallback);
}

} // namespace

DataManagementView::DataManagementView(QObject *parent)
    : QObject(parent)
{
}

SettingsStore *DataManagementView::settings() const
{
    return m_settings;
}

void DataManagementView::setSettings(SettingsStore *settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    Q_EMIT settingsChanged();
}

webservice::APIClient *DataManagementView::client() const
{
    // No result handler is passed here, unlike in clientFor, because loadBackups has no result
    // text of its own to fill.
    return ui::handedIn(m_client, this, "client");
}

// The references are members of the calling action, so one helper serves each request's own trio
// of fields. The handler emits changed itself; a caller that gets nullptr only has to co_return.
webservice::APIClient *DataManagementView::clientFor(std::optional<QString> &result, bool &success, bool &busy)
{
    return ui::handedIn(m_client, this, "client", [&](const QString &text) {
        result = text;
        success = false;
        busy = false;
        Q_EMIT changed();
    });
}

QString DataManagementView::djEmail() const
{
    // Read from the settings at each call rather than cached. Without settings it is empty, which
    // the code senders treat as a missing address.
    return m_settings ? m_settings->current().djEmail : QString();
}

// ---- Import from another account --------------------------------------------------------

bool DataManagementView::canSendSourceOTP() const
{
    // Only a rough test of the address: "dj" is refused, "a@" passes, and the server has the last
    // word.
    return !m_sourceEmail.isEmpty() && m_sourceEmail.contains(QLatin1Char('@')) && !m_otpSending;
}

bool DataManagementView::canStartMigration() const
{
    // Counts user-perceived characters, not UTF-16 units, and does not ask for digits: "12345" is
    // too short, and "123 456" counts 7 and is refused too.
    return graphemeCount(m_otpCode) == 6 && !m_isMigrating;
}

void DataManagementView::sendSourceOTP()
{
    // The flag goes up before the task starts, because a QCoro task runs at once up to its first
    // suspension. With no client it has already dropped the flag when this method returns; raising
    // it afterwards would leave it stuck.
    m_otpSending = true;
    m_migrationResult.reset();
    Q_EMIT changed();
    sendSourceOTPTask(m_sourceEmail);
}

// The address is taken by value, so it lives in the coroutine frame and later typing in the field
// does not change a request under way.
QCoro::Task<> DataManagementView::sendSourceOTPTask(QString email)
{
    // The object may be deleted while the reply is awaited. The guard is made before the first
    // co_await and tested after it, before any member is touched.
    QPointer<DataManagementView> self(this);
    webservice::APIClient *api = clientFor(m_migrationResult, m_migrationSuccess, m_otpSending);
    if (!api)
        co_return;
    const webservice::ApiStatus sent = co_await api->sendSourceOTP(email);
    if (!self)
        co_return;
    if (sent) {
        m_otpSent = true;
    } else {
        m_migrationResult = localizedString(QStringLiteral("data_otp_send_failed_reason")) + sent.failure().localizedDescription();
        m_migrationSuccess = false;
    }
    m_otpSending = false;
    Q_EMIT changed();
}

// Returns the import to its first step but keeps the chosen mode. The busy flags are left alone; a
// request still running drops its own.
void DataManagementView::chooseOtherAccount()
{
    m_sourceEmail.clear();
    m_otpCode.clear();
    m_otpSent = false;
    m_migrationResult.reset();
    Q_EMIT changed();
}

void DataManagementView::startMigration()
{
    m_isMigrating = true;
    m_migrationResult.reset();
    Q_EMIT changed();
    migrationTask(m_sourceEmail, m_otpCode, m_migrationMode);
}

// Three outcomes are told apart: the call failed, the call worked but the reply refuses, and
// success. The first takes its reason from the failure, the second from the server's message or a
// fixed text.
QCoro::Task<> DataManagementView::migrationTask(QString email, QString code, MigrationMode mode)
{
    QPointer<DataManagementView> self(this);
    webservice::APIClient *api = clientFor(m_migrationResult, m_migrationSuccess, m_isMigrating);
    if (!api)
        co_return;
    const webservice::ApiResult<MigrationResponse> reply = co_await api->importFromEmail(email, code, mode);
    if (!self)
        co_return;
    m_isMigrating = false;
    if (!reply) {
        m_migrationResult = localizedString(QStringLiteral("data_migration_failed_reason")) + reply.failure().localizedDescription();
        m_migrationSuccess = false;
    } else if (saysNo(reply->success)) {
        m_migrationResult = localizedString(QStringLiteral("data_migration_failed_reason"))
            + messageOr(reply->message, "Der Server hat den Import abgelehnt.");
        m_migrationSuccess = false;
    } else {
        m_migrationResult = localizedString(QStringLiteral("data_migration_done")) + reply->message.value_or(QString());
        m_migrationSuccess = true;
        // Announced before the list is fetched, so the result and the dropped busy flag do not
        // wait for a second request. Nothing is touched after loadBackups, so no further test of
        // self is needed.
        Q_EMIT changed();
        co_await loadBackups();
        co_return;
    }
    Q_EMIT changed();
}

// ---- Backups ----------------------------------------------------------------------------

QVariantList DataManagementView::backupRows() const
{
    QVariantList rows;
    rows.reserve(m_backups.size());
    for (const BackupEntry &backup : m_backups)
        rows.append(BackupRow::rowData(backup));
    return rows;
}

bool DataManagementView::canConfirmRestore() const
{
    return graphemeCount(m_restoreOtpCode) == 6 && !m_isRestoring;
}

void DataManagementView::appeared()
{
    loadBackups();
}

// Fetches the list and the limit together. It is awaited by the other tasks and also started on
// its own by appeared, so it guards its own lifetime.
QCoro::Task<> DataManagementView::loadBackups()
{
    QPointer<DataManagementView> self(this);
    webservice::APIClient *api = client();
    if (!api)
        co_return; // the list stays as it is (logged)
    m_isLoadingBackups = true;
    Q_EMIT changed();
    const webservice::ApiResult<BackupListResponse> reply = co_await api->fetchBackups();
    if (!self)
        co_return;
    // A failed fetch keeps the earlier list and limit and sets no result text; only the loading
    // flag changes.
    if (reply) {
        m_backups = reply->backups;
        m_maxBackups = reply->maxBackups;
    }
    m_isLoadingBackups = false;
    Q_EMIT changed();
}

void DataManagementView::createNewBackup()
{
    m_isCreatingBackup = true;
    m_backupResult.reset();
    Q_EMIT changed();
    createBackupTask();
}

QCoro::Task<> DataManagementView::createBackupTask()
{
    QPointer<DataManagementView> self(this);
    webservice::APIClient *api = clientFor(m_backupResult, m_backupSuccess, m_isCreatingBackup);
    if (!api)
        co_return;
    const webservice::ApiResult<BackupCreateResponse> reply = co_await api->createBackup();
    if (!self)
        co_return;
    m_isCreatingBackup = false;
    if (reply && reply->success) {
        m_backupResult = localizedString(QStringLiteral("data_backup_created"));
        m_backupSuccess = true;
        Q_EMIT changed();
        co_await loadBackups();
        co_return;
    }
    // Reached both when the call failed and when the server answered without success. failure() is
    // read only in the first case, since a reply with a value has none.
    m_backupResult = localizedString(QStringLiteral("data_error_reason"))
        + (reply ? localizedString(QStringLiteral("data_backup_not_created")) : reply.failure().localizedDescription());
    m_backupSuccess = false;
    Q_EMIT changed();
}

// Also used to switch straight from one backup to another: code, sent flag and result belong to
// the former target and are cleared.
void DataManagementView::requestRestore(qint64 backupId)
{
    m_restoreTargetId = backupId;
    m_restoreOtpCode.clear();
    m_restoreOtpSent = false;
    m_restoreResult.reset();
    // The id alone cannot tell a reopened panel from the old one. Open backup 7 (generation 1),
    // ask for a code, cancel (2), open 7 again (3): the late reply matches the id, but 1 differs
    // from 3, so it is ignored.
    ++m_restorePanelGeneration;
    Q_EMIT changed();
}

void DataManagementView::sendRestoreOTP()
{
    // Tested before the busy flag goes up, as no task would start to lower it again.
    if (!m_restoreTargetId)
        return;
    m_restoreOtpSending = true;
    m_restoreResult.reset();
    Q_EMIT changed();
    sendRestoreOTPTask(*m_restoreTargetId);
}

QCoro::Task<> DataManagementView::sendRestoreOTPTask(qint64 target)
{
    QPointer<DataManagementView> self(this);
    // Taken before the first suspension, so it names the panel that asked for the code.
    const quint64 generation = m_restorePanelGeneration;
    const QString email = djEmail();
    if (email.isEmpty()) {
        m_restoreResult = localizedString(QStringLiteral("data_email_missing_sign_in"));
        m_restoreSuccess = false;
        // sendRestoreOTP has already raised this flag, so this early exit must lower it as well.
        m_restoreOtpSending = false;
        Q_EMIT changed();
        co_return;
    }
    webservice::APIClient *api = clientFor(m_restoreResult, m_restoreSuccess, m_restoreOtpSending);
    if (!api)
        co_return;
    const webservice::ApiResult<bool> sent = co_await api->postEmailWithoutAuth(QStringLiteral("/api/auth/otp/send"), email);
    if (!self)
        co_return;
    // Lowered outside the panel test: neither opening nor cancelling the panel touches this flag,
    // so a reply to a closed panel must still end it.
    m_restoreOtpSending = false;
    if (m_restorePanelGeneration == generation && m_restoreTargetId == target) {
        // The request can fail, or succeed and answer false. Both count as not sent, but only a
        // failed call has a reason to quote.
        if (sent && *sent) {
            m_restoreOtpSent = true;
        } else {
            m_restoreResult = localizedString(QStringLiteral("data_otp_send_failed_reason"))
                + (sent ? localizedString(QStringLiteral("data_code_not_sent")) : sent.failure().localizedDescription());
            m_restoreSuccess = false;
        }
    }
    Q_EMIT changed();
}

void DataManagementView::confirmRestore(qint64 backupId)
{
    m_isRestoring = true;
    m_restoreResult.reset();
    Q_EMIT changed();
    restoreTask(backupId, m_restoreOtpCode);
}

QCoro::Task<> DataManagementView::restoreTask(qint64 backupId, QString code)
{
    QPointer<DataManagementView> self(this);
    const quint64 generation = m_restorePanelGeneration;
    webservice::APIClient *api = clientFor(m_restoreResult, m_restoreSuccess, m_isRestoring);
    if (!api)
        co_return;
    const webservice::ApiResult<GenericSuccessResponse> reply
        = co_await api->restoreBackup(backupId, code, djEmail());
    if (!self)
        co_return;
    m_isRestoring = false;
    // After a cancel the target is empty, and an empty optional never equals an id, so this is
    // false.
    const bool stillOpen = m_restorePanelGeneration == generation && m_restoreTargetId == backupId;
    // The restore has happened on the server even if the panel was closed meanwhile, so success is
    // reported either way; only closing the panel depends on stillOpen.
    if (reply && !saysNo(reply->success)) {
        m_restoreSuccess = true;
        if (stillOpen)
            m_restoreTargetId.reset();
        // The panel closes with the success; the section says it.
        m_backupResult = localizedString(QStringLiteral("data_backup_restored"));
        m_backupSuccess = true;
        Q_EMIT changed();
        co_await loadBackups();
        co_return;
    }
    // A failure belongs to the panel that asked. If that is gone, the text is dropped and changed
    // only announces the lowered busy flag.
    if (stillOpen) {
        m_restoreResult = localizedString(QStringLiteral("data_error_reason"))
            + (reply ? messageOr(reply->message, "Der Server hat die Wiederherstellung abgelehnt.")
                     : reply.failure().localizedDescription());
        m_restoreSuccess = false;
    }
    Q_EMIT changed();
}

void DataManagementView::cancelRestore()
{
    m_restoreTargetId.reset();
    m_restoreOtpCode.clear();
    m_restoreOtpSent = false;
    m_restoreResult.reset();
    // Counted here as well as on opening, so a request started before the cancel stays outdated
    // whatever is opened next.
    ++m_restorePanelGeneration;
    Q_EMIT changed();
}

// ---- Reset ------------------------------------------------------------------------------

bool DataManagementView::canPerformReset() const
{
    return graphemeCount(m_resetOtpCode) == 6 && !m_isResetting;
}

void DataManagementView::openResetConfirm()
{
    // Goes through assign, so opening an already open confirmation emits nothing.
    assign(m_showResetConfirm, true);
}

void DataManagementView::sendResetOTP()
{
    m_resetOtpSending = true;
    m_resetResult.reset();
    Q_EMIT changed();
    sendResetOTPTask();
}

// The address is looked up before the client, so a missing address is reported without any
// request. Each early exit lowers the flag that sendResetOTP raised.
QCoro::Task<> DataManagementView::sendResetOTPTask()
{
    QPointer<DataManagementView> self(this);
    const QString email = djEmail();
    if (email.isEmpty()) {
        m_resetResult = localizedString(QStringLiteral("data_email_missing"));
        m_resetSuccess = false;
        m_resetOtpSending = false;
        Q_EMIT changed();
        co_return;
    }
    webservice::APIClient *api = clientFor(m_resetResult, m_resetSuccess, m_resetOtpSending);
    if (!api)
        co_return;
    const webservice::ApiResult<bool> sent = co_await api->postEmailWithoutAuth(QStringLiteral("/api/auth/otp/send"), email);
    if (!self)
        co_return;
    if (sent && *sent) {
        m_resetOtpSent = true;
    } else {
        // Unlike the restore code, one text covers both a failed call and an answer of false; the
        // reason is not quoted.
        m_resetResult = localizedString(QStringLiteral("data_otp_send_failed"));
        m_resetSuccess = false;
    }
    m_resetOtpSending = false;
    Q_EMIT changed();
}

void DataManagementView::performReset()
{
    m_isResetting = true;
    m_resetResult.reset();
    Q_EMIT changed();
    resetTask(m_resetOtpCode);
}

QCoro::Task<> DataManagementView::resetTask(QString code)
{
    QPointer<DataManagementView> self(this);
    webservice::APIClient *api = clientFor(m_resetResult, m_resetSuccess, m_isResetting);
    if (!api)
        co_return;
    const webservice::ApiStatus done = co_await api->resetAccount(code);
    if (!self)
        co_return;
    m_isResetting = false;
    if (done) {
        m_resetResult = localizedString(QStringLiteral("data_reset_done"));
        m_resetSuccess = true;
        // Success closes the confirmation and discards the used code, while the result text stays
        // set. On failure the panel and the code are kept, so the DJ can correct the code and try
        // again.
        m_showResetConfirm = false;
        m_resetOtpSent = false;
        m_resetOtpCode.clear();
        Q_EMIT changed();
        co_await loadBackups();
        co_return;
    }
    m_resetResult = localizedString(QStringLiteral("data_error_reason")) + done.failure().localizedDescription();
    m_resetSuccess = false;
    Q_EMIT changed();
}

void DataManagementView::cancelReset()
{
    m_showResetConfirm = false;
    m_resetOtpSent = false;
    m_resetOtpCode.clear();
    m_resetResult.reset();
    Q_EMIT changed();
}

} // namespace jukora::settings

#include "moc_DataManagementView.cpp"
