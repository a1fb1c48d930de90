#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

namespace jukora::platform {

// The user's persistent key-value store: typed values under flat text keys.
// Backed by an INI file in the XDG config folder ("Jukora/Jukora.conf"), kept
// readable by the user only because it holds the DJ PIN. Keys may contain any
// character; "/" and "\" do not create groups.
class PreferencesStore {
public:
    explicit PreferencesStore(const QString &filePath);
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore &) = delete;
    PreferencesStore &operator=(const PreferencesStore &) = delete;

    // The store every component uses unless it is handed another one.
    static PreferencesStore &standard();
    // Replaces the standard store (tests); nullptr restores the user's file.
    static void setStandard(std::unique_ptr<PreferencesStore> store);
    static QString defaultFilePath();

    QString filePath() const { return m_filePath; }

    bool contains(const QString &key) const;
    void remove(const QString &key);

    std::optional<QByteArray> bytes(const QString &key) const;
    std::optional<QString> text(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<double> number(const QString &key) const;

    // Each setter writes the file at once and tells whether that worked. When
    // the file cannot be written (QSettings reports an error after sync()),
    // the store takes the value back, so what it reads is what the file holds
    // and a later write does not carry the refused value along.
    bool setBytes(const QString &key, const QByteArray &value);
    bool setText(const QString &key, const QString &value);
    bool setBoolean(const QString &key, bool value);
    bool setInteger(const QString &key, qint64 value);
    bool setNumber(const QString &key, double value);

    // Writes pending changes to disk (each setter already does); false when
    // the file could not be written.
    bool sync();

    static QString escapeKey(const QString &key);
    static QString unescapeKey(const QString &key);
    QStringList keys() const;

private:
    bool write(const QString &key, const QVariant &value);
    void reopen();
    void restrictPermissions();

    QString m_filePath;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace jukora::platform
