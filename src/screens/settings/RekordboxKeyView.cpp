/*
 * Lets the DJ read, edit, test and store the key that opens the Rekordbox database. Showing the
 * screen decides whether a key is needed and loads the stored one; check tries the typed key
 * without storing it, and save writes or removes it in the secret store and then hands it to the
 * manager. m_stored keeps a late load from overwriting typed text. Check and save share one call
 * counter, so only the latest of them reports, and m_busy counts those still running.
 */
#include "RekordboxKeyView.h"

#include "SettingsView.h"

#include "live/DJSoftwareManagerApi.h"
#include "model/SettingsStore.h"
#include "live/DJSoftwareManagerApi.h"
#include "model/LocalizedString.h"
#include "platform/QtKeychainBackend.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <limits>

namespace jukora::settings {

namespace {

// The header is 15 characters and a closing NUL. The length is given explicitly so that the NUL is
// part of the comparison.
constexpr QByteArrayView kPlainDatabaseHeader("SQLite format 3\0", 16);

} // namespace

RekordboxKeyView::RekordboxKeyView(QObject *parent)
    : QObject(parent)
{
}

void RekordboxKeyView::setSettings(SettingsView *settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    Q_EMIT settingsChanged();
}

void RekordboxKeyView::setKey(const QString &key)
{
    // Tested before edited(), so a field writing back the text it already shows does not cancel a
    // load under way.
    if (key == m_key)
        return;
    m_stored.edited(); // a load still on its way no longer lands
    m_key = key;
    Q_EMIT changed();
}

void RekordboxKeyView::setRevealed(bool revealed)
{
    if (revealed == m_revealed)
        return;
    m_revealed = revealed;
    Q_EMIT changed();
}

platform::SecretBackend &RekordboxKeyView::backend() const
{
    if (m_backend)
        return *m_backend;
    // Created on first use and kept until the program ends, so the pointer handed to the
    // coroutines outlives the screen.
    static platform::QtKeychainBackend desktop;
    return desktop;
}

QString RekordboxKeyView::text(const char *key) const
{
    // With settings the text follows their preferences; without them the overload that takes none
    // is used.
    if (SettingsStore *record = m_settings ? m_settings->settings() : nullptr)
        return localizedString(QString::fromLatin1(key), record->preferences());
    return localizedString(QString::fromLatin1(key));
}

QString RekordboxKeyView::countText(const char *key, qint64 count) const
{
    if (SettingsStore *record = m_settings ? m_settings->settings() : nullptr)
        return localizedCount(QString::fromLatin1(key), count, record->preferences());
    return localizedCount(QString::fromLatin1(key), count);
}

QString RekordboxKeyView::databasePath() const
{
    if (!m_settings)
        return {};
    return SettingsView::masterDatabaseIn(m_settings->effectiveRekordboxDbFolder()).value_or(QString());
}

QString RekordboxKeyView::databaseProblem() const
{
    const QString folder = m_settings ? m_settings->effectiveRekordboxDbFolder() : QString();
    // Also covers missing settings, which give an empty folder, so m_settings is not null below.
    if (folder.isEmpty())
        return text("settings_rekordbox_key_no_database");
    return m_settings->missingDatabaseText(folder);
}

bool RekordboxKeyView::isEncryptedDatabase(const QString &path)
{
    // Opened without waiting: a FIFO or device named master.db must not hold the screen.
    QFile file;
    if (platform::openRegularFile(file, path, std::numeric_limits<qint64>::max()))
        return false;
    const QByteArray head = file.read(kPlainDatabaseHeader.size());
    // Encrypted means that 16 bytes could be read and they are not the plain header. A shorter
    // file, or one that cannot be opened, gives false.
    return head.size() == kPlainDatabaseHeader.size() && head != kPlainDatabaseHeader;
}

void RekordboxKeyView::showStatus(QString text, bool success)
{
    m_status = std::move(text);
    m_statusSuccess = success;
    Q_EMIT changed();
}

void RekordboxKeyView::endBusy()
{
    --m_busy;
    Q_EMIT changed();
}

// Sets whether a key is needed, then reports a chosen folder without a database, then loads the
// stored key. With no folder chosen it stays quiet; check reports that case when asked.
void RekordboxKeyView::appeared()
{
    const QString database = databasePath();
    // Only a database that is there and plain needs no key; a folder without
    // one says so here, as the folder row and the test say it.
    const bool needed = database.isEmpty() || isEncryptedDatabase(database);
    if (needed != m_keyNeeded) {
        m_keyNeeded = needed;
        Q_EMIT changed();
    }
    if (m_settings && !m_settings->effectiveRekordboxDbFolder().isEmpty() && database.isEmpty())
        showStatus(databaseProblem(), false);
    readAgain();
}

void RekordboxKeyView::readAgain()
{
    // beginLoad gives the number by which loadKey later learns whether its result may still land.
    loadKey(QPointer<RekordboxKeyView>(this), &backend(), m_stored.beginLoad());
}

QCoro::Task<> RekordboxKeyView::loadKey(QPointer<RekordboxKeyView> self, platform::SecretBackend *backend, quint64 edit)
{
    const platform::SecretRead stored
        = co_await backend->readAsync(QString::fromLatin1(kKeychainService), QString::fromLatin1(kKeychainAccount));
    if (!self)
        co_return;
    // Nothing when the DJ typed or it was read again meanwhile. Not readable:
    // the row shows empty, says so, and a save keeps the stored key.
    const platform::SecretText text {stored.outcome, QString::fromUtf8(stored.data)};
    if (const std::optional<QString> key = self->m_stored.land(edit, text)) {
        // Written directly, not through setKey, which would count the loaded key as an edit by the
        // DJ.
        self->m_key = *key;
        Q_EMIT self->changed();
    }
}

void RekordboxKeyView::check()
{
    const QString database = databasePath();
    if (database.isEmpty()) {
        showStatus(databaseProblem(), false);
        return;
    }
    // Raised without its own signal; showStatus follows at once, clears the old text and emits for
    // both.
    ++m_busy;
    showStatus({}, false);
    // The key is passed as typed, so it can be tested before it is saved.
    runCheck(QPointer<RekordboxKeyView>(this), database, m_key, m_calls.bump());
}

QCoro::Task<> RekordboxKeyView::runCheck(QPointer<RekordboxKeyView> self, QString database, QString key, quint64 call)
{
    live::DJSoftwareManagerApi *manager = self->m_settings ? self->m_settings->djSoftware() : nullptr;
    live::RekordboxAccessOutcome outcome;
    if (manager)
        outcome = co_await manager->checkRekordboxKey(database, key);
    else
        outcome.error = live::DJSoftwareError {QString()};
    if (!self)
        co_return;
    // Comes before the isCurrent test because an outdated call must lower the count too. Check,
    // then save: busy is 2; the check ends, busy is 1 and its answer is dropped; the save ends,
    // busy is 0 and its status shows.
    self->endBusy();
    if (!self->m_calls.isCurrent(call))
        co_return;
    if (outcome.answer && outcome.answer->ok) {
        QString status = self->text("settings_rekordbox_key_opens");
        if (outcome.answer->trackCount)
            status += QStringLiteral(" – ") + self->countText("settings_track_count", *outcome.answer->trackCount);
        self->showStatus(status, true);
    } else if (outcome.answer && outcome.answer->wrongKey) {
        // A wrong key gets its own text; everything else that is not a success falls to the branch
        // below, with the most specific reason at hand.
        self->showStatus(self->text("settings_rekordbox_key_wrong"), false);
    } else {
        const QString fallback = self->text("settings_rekordbox_not_readable");
        const QString detail = outcome.error    ? outcome.error->description
                               : outcome.answer ? outcome.answer->error.value_or(fallback)
                                                : fallback;
        self->showStatus(self->text("error_prefix") + QStringLiteral(": ") + detail, false);
    }
}

void RekordboxKeyView::save()
{
    if (m_stored.saveStep(m_key) == StoredSecret::SaveStep::keep)
        return; // nothing typed, and nothing read that an empty field could remove
    ++m_busy;
    showStatus({}, false);
    runSave(QPointer<RekordboxKeyView>(this), &backend(), m_key, m_calls.bump());
}

QCoro::Task<> RekordboxKeyView::runSave(QPointer<RekordboxKeyView> self, platform::SecretBackend *backend, QString key,
                                        quint64 call)
{
    // The manager lives as long as the application; it is taken here before
    // the screen may go away.
    live::DJSoftwareManagerApi *manager = self->m_settings ? self->m_settings->djSoftware() : nullptr;
    const QString service = QString::fromLatin1(kKeychainService);
    const QString account = QString::fromLatin1(kKeychainAccount);
    // An empty key removes the entry instead of storing an empty one.
    const bool stored = key.isEmpty() ? co_await backend->removeAsync(service, account)
                                      : co_await backend->writeAsync(service, account, key.toUtf8());
    // The manager gets the key only once the store has accepted the change, so a failed save does
    // not switch it to a key that would be gone at the next start.
    if (stored && manager)
        co_await manager->useRekordboxKey(key); // also when the row is gone meanwhile
    if (!self)
        co_return;
    // Recorded even when a newer call has taken over the status, because the store did change.
    if (stored)
        self->m_stored.stored(key);
    self->endBusy();
    if (!self->m_calls.isCurrent(call))
        co_return;
    self->showStatus(self->text(stored ? "settings_rekordbox_key_saved" : "settings_rekordbox_key_not_saved"), stored);
}

} // namespace jukora::settings

#include "moc_RekordboxKeyView.cpp"
