/*
 * Serves interface texts to QML from one shared object. Each text lookup reads the stored settings
 * afresh; the cached language serves only the property and the change test. After a save,
 * settingsSaved() leads to refresh(), which signals a new language so that bindings ask for their
 * texts again.
 */
#include "Tr.h"

#include "model/AppSettings.h"
#include "model/CountedText.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>
#include <QThread>

namespace jukora {

namespace {

// The QPointer turns null when the object is destroyed, so no caller is left with a dangling
// pointer.
QPointer<Tr> &sharedInstance()
{
    static QPointer<Tr> instance;
    return instance;
}

std::optional<QByteArray> storedSettings()
{
    return platform::PreferencesStore::standard().bytes(QString::fromLatin1(AppSettings::kStoreKey));
}

} // namespace

Tr::Tr(StringTables tables, QObject *parent)
    : QObject(parent)
    , m_tables(std::move(tables))
    , m_language(localization::effectiveLanguage(storedSettings(), localization::systemPreferredLanguages(), m_tables))
{
}

Tr &Tr::instance()
{
    auto &shared = sharedInstance();
    if (!shared)
        shared = new Tr(StringTables::bundled(), QCoreApplication::instance());
    return *shared;
}

Tr *Tr::create(QQmlEngine *, QJSEngine *)
{
    Tr *tr = &instance();
    // Shared by every engine: no engine may delete it.
    QJSEngine::setObjectOwnership(tr, QJSEngine::CppOwnership);
    return tr;
}

void Tr::settingsSaved()
{
    // Reads the pointer directly rather than through instance(), so a save before the first use
    // creates nothing.
    Tr *tr = sharedInstance();
    if (!tr)
        return;
    // From another thread the call is queued, so m_language changes and the signal goes out in the
    // object's own thread.
    if (QThread::currentThread() == tr->thread())
        tr->refresh();
    else
        QMetaObject::invokeMethod(tr, &Tr::refresh, Qt::QueuedConnection);
}

QString Tr::t(const QString &key) const
{
    return localization::lookup(key, storedSettings(), localization::systemPreferredLanguages(), m_tables);
}

QString Tr::t(const QString &key, const QString &) const
{
    return t(key);
}

QString Tr::count(const QString &key, qint64 n, const QString &) const
{
    const QString language =
        localization::effectiveLanguage(storedSettings(), localization::systemPreferredLanguages(), m_tables);
    return localization::fillCount(localization::countForm(m_tables, language, key, n), n);
}

void Tr::refresh()
{
    const QString language =
        localization::effectiveLanguage(storedSettings(), localization::systemPreferredLanguages(), m_tables);
    if (language == m_language)
        return;
    // Assigned before the signal, because bindings read language() again while it is being
    // delivered.
    m_language = language;
    Q_EMIT languageChanged();
}

} // namespace jukora

#include "moc_Tr.cpp"
