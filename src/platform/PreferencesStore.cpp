#include "PreferencesStore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QSettings>
#include <QStandardPaths>

namespace jukora::platform {

// QSettings is not safe to share between threads, and canvases read their
// texts from export workers while the screens read and write: every store
// serialises its access through this.
static QRecursiveMutex &storeMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

namespace {

std::unique_ptr<PreferencesStore> &standardSlot()
{
    static std::unique_ptr<PreferencesStore> slot;
    return slot;
}

// Values are stored with a type tag so that reading back after a restart gives
// the same type (an INI file otherwise turns everything into text).
constexpr auto kBytesTag = "b:";
constexpr auto kTextTag = "t:";
constexpr auto kBoolTag = "o:";
constexpr auto kIntTag = "i:";
constexpr auto kNumberTag = "n:";

} // namespace

PreferencesStore::PreferencesStore(const QString &filePath)
    : m_filePath(filePath)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    if (!QFileInfo::exists(filePath)) {
        QFile file(filePath);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    restrictPermissions();
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

PreferencesStore::~PreferencesStore()
{
    sync();
}

PreferencesStore &PreferencesStore::standard()
{
    const QMutexLocker lock(&storeMutex());
    auto &slot = standardSlot();
    if (!slot)
        slot = std::make_unique<PreferencesStore>(defaultFilePath());
    return *slot;
}

void PreferencesStore::setStandard(std::unique_ptr<PreferencesStore> store)
{
    const QMutexLocker lock(&storeMutex());
    standardSlot() = std::move(store);
}

QString PreferencesStore::defaultFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/Jukora/Jukora.conf");
}

QString PreferencesStore::escapeKey(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'/')
            out += QStringLiteral("%2F");
        else if (c == u'\\')
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}

QString PreferencesStore::unescapeKey(const QString &key)
{
    QString out = key;
    out.replace(QStringLiteral("%2F"), QStringLiteral("/"));
    out.replace(QStringLiteral("%5C"), QStringLiteral("\\"));
    out.replace(QStringLiteral("%25"), QStringLiteral("%"));
    return out;
}

QStringList PreferencesStore::keys() const
{
    const QMutexLocker lock(&storeMutex());
    QStringList out;
    for (const QString &key : m_settings->allKeys())
        out.append(unescapeKey(key));
    return out;
}

bool PreferencesStore::contains(const QString &key) const
{
    const QMutexLocker lock(&storeMutex());
    return m_settings->contains(escapeKey(key));
}

void PreferencesStore::remove(const QString &key)
{
    const QMutexLocker lock(&storeMutex());
    m_settings->remove(escapeKey(key));
    sync();
}

static std::optional<QByteArray> taggedValue(const QSettings &settings, const QString &key, const char *tag)
{
    const QVariant raw = settings.value(key);
    if (!raw.isValid())
        return std::nullopt;
    const QByteArray data = raw.toByteArray();
    if (!data.startsWith(tag))
        return std::nullopt;
    return data.mid(2);
}

std::optional<QByteArray> PreferencesStore::bytes(const QString &key) const
{
    const QMutexLocker lock(&storeMutex());
    const auto raw = taggedValue(*m_settings, escapeKey(key), kBytesTag);
    if (!raw)
        return std::nullopt;
    return QByteArray::fromBase64(*raw);
}

std::optional<QString> PreferencesStore::text(const QString &key) const
{
    const QMutexLocker lock(&storeMutex());
    const auto raw = taggedValue(*m_settings, escapeKey(key), kTextTag);
    if (!raw)
        return std::nullopt;
    return QString::fromUtf8(QByteArray::fromBase64(*raw));
}

std::optional<bool> PreferencesStore::boolean(const QString &key) const
{
    const QMutexLocker lock(&storeMutex());
    const auto raw = taggedValue(*m_settings, escapeKey(key), kBoolTag);
    if (!raw)
        return std::nullopt;
    return *raw == "1";
}

std::optional<qint64> PreferencesStore::integer(const QString &key) const
{
    const QMutexLocker lock(&storeMutex());
    const auto raw = taggedValue(*m_settings, escapeKey(key), kIntTag);
    if (!raw)
        return std::nullopt;
    bool ok = false;
    const qint64 value = raw->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<double> PreferencesStore::number(const QString &key) const
{
    const QMutexLocker lock(&storeMutex());
    const auto raw = taggedValue(*m_settings, escapeKey(key), kNumberTag);
    if (!raw)
        return std::nullopt;
    bool ok = false;
    const double value = raw->toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

bool PreferencesStore::setBytes(const QString &key, const QByteArray &value)
{
    return write(key, QByteArray(kBytesTag) + value.toBase64());
}

bool PreferencesStore::setText(const QString &key, const QString &value)
{
    return write(key, QByteArray(kTextTag) + value.toUtf8().toBase64());
}

bool PreferencesStore::setBoolean(const QString &key, bool value)
{
    return write(key, QByteArray(kBoolTag) + (value ? "1" : "0"));
}

bool PreferencesStore::setInteger(const QString &key, qint64 value)
{
    return write(key, QByteArray(kIntTag) + QByteArray::number(value));
}

bool PreferencesStore::setNumber(const QString &key, double value)
{
    return write(key, QByteArray(kNumberTag) + QByteArray::number(value, 'g', 17));
}

bool PreferencesStore::write(const QString &key, const QVariant &value)
{
    const QMutexLocker lock(&storeMutex());
    // A QSettings keeps the first error it met; after a refused write start
    // from a fresh one, which also tries again to write what is pending.
    if (m_settings->status() == QSettings::AccessError)
        reopen();
    const QString escaped = escapeKey(key);
    const QVariant previous = m_settings->value(escaped);
    // Stored as plain Latin-1 text so the INI writer never quotes or escapes it.
    m_settings->setValue(escaped, QString::fromLatin1(value.toByteArray()));
    if (sync())
        return true;
    // The file keeps what it had, and so does the store.
    if (previous.isValid())
        m_settings->setValue(escaped, previous);
    else
        m_settings->remove(escaped);
    return false;
}

bool PreferencesStore::sync()
{
    const QMutexLocker lock(&storeMutex());
    if (!m_settings)
        return true;
    m_settings->sync();
    // Only a refused write counts: a line of the file QSettings could not
    // parse (FormatError) is kept as it is and stops nothing.
    if (m_settings->status() == QSettings::AccessError) {
        qWarning().noquote() << QStringLiteral("[Preferences] could not write %1").arg(m_filePath);
        return false;
    }
    restrictPermissions();
    return true;
}

void PreferencesStore::reopen()
{
    m_settings.reset();
    m_settings = std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
}

void PreferencesStore::restrictPermissions()
{
    QFile::setPermissions(m_filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace jukora::platform
