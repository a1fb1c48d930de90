#pragma once

#include "settings/SettingsView.h"
#include "settings/StoredSecret.h"

#include "live/ActionGuard.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace jukora::platform {
class SecretBackend;
}

namespace jukora::settings {


// The rekordbox database key row of the settings screen: a masked field with
// a reveal switch, a check against the chosen database and its own save. The
// key lives in the keychain only (service "com.jukora.app", account
// RekordboxService's kDatabaseKeyAccount), never in the settings record or
// the log; after a save the rekordbox reader gets it at once. Every keychain
// and reader call is awaited; the row may be freed meanwhile (QPointer), and
// an answer that an edit or a newer call overtook does not land. A key that
// could not be read is never removed by a save: the row says so and offers
// to read it again.
class RekordboxKeyView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RekordboxKeyModel)
    Q_PROPERTY(jukora::settings::SettingsView *settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY changed)
    Q_PROPERTY(bool revealed READ revealed WRITE setRevealed NOTIFY changed)
    // False when the chosen database is a plain SQLite file (no key needed).
    Q_PROPERTY(bool keyNeeded READ keyNeeded NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool statusSuccess READ statusSuccess NOTIFY changed)
    Q_PROPERTY(bool unreadable READ unreadable NOTIFY changed) // the stored key could not be read
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)       // a save would change the keychain

public:
    static constexpr auto kKeychainService = "com.jukora.app";
    static constexpr auto kKeychainAccount = "rekordboxDatabaseKey";

    explicit RekordboxKeyView(QObject *parent = nullptr);

    SettingsView *settings() const { return m_settings; }
    void setSettings(SettingsView *settings);
    // Tests hand in their own keychain; the application's is the desktop's.
    void setSecretBackend(platform::SecretBackend *backend) { m_backend = backend; }

    QString key() const { return m_key; }
    void setKey(const QString &key);
    bool revealed() const { return m_revealed; }
    void setRevealed(bool revealed);
    bool keyNeeded() const { return m_keyNeeded; }
    bool busy() const { return m_busy > 0; }
    QString status() const { return m_status; }
    bool statusSuccess() const { return m_statusSuccess; }
    bool unreadable() const { return m_stored.unreadable(); }
    bool canSave() const { return !busy() && m_stored.saveStep(m_key) != StoredSecret::SaveStep::keep; }

    // The master database the row works on (the settings screen's choice);
    // empty when there is none.
    QString databasePath() const;
    // Why there is none, in the DJ's words: no folder, or a folder without
    // master.db (SettingsView::missingDatabaseText); empty when there is one.
    QString databaseProblem() const;
    // Whether the file is not a plain SQLite database (an encrypted one).
    static bool isEncryptedDatabase(const QString &path);

    // Loads the stored key and looks at the chosen database.
    Q_INVOKABLE void appeared();
    // Reads the stored key again (after a failed read).
    Q_INVOKABLE void readAgain();
    // Opens the chosen database with the typed key.
    Q_INVOKABLE void check();
    // Stores the typed key (an empty one deletes it) and hands it to the reader.
    Q_INVOKABLE void save();

Q_SIGNALS:
    void settingsChanged();
    void changed();

private:
    static QCoro::Task<> loadKey(QPointer<RekordboxKeyView> self, platform::SecretBackend *backend, quint64 edit);
    static QCoro::Task<> runCheck(QPointer<RekordboxKeyView> self, QString database, QString key, quint64 call);
    static QCoro::Task<> runSave(QPointer<RekordboxKeyView> self, platform::SecretBackend *backend, QString key,
                                 quint64 call);
    platform::SecretBackend &backend() const;
    QString text(const char *key) const;
    QString countText(const char *key, qint64 count) const;
    void showStatus(QString text, bool success);
    void endBusy();

    QPointer<SettingsView> m_settings;
    platform::SecretBackend *m_backend = nullptr;
    QString m_key;
    bool m_revealed = false;
    bool m_keyNeeded = true;
    int m_busy = 0;
    QString m_status;
    bool m_statusSuccess = false;
    StoredSecret m_stored;         // the key as the keychain gave it; loads and edits
    live::ReplyGeneration m_calls; // checks and saves: only the newest shows its outcome
};

} // namespace jukora::settings
