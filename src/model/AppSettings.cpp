/*
 * Keeps the application's settings as one JSON document in the preferences store and works out the
 * server address from them. Loading decodes that document and falls back to the defaults, while
 * saving encodes the whole object and replaces the document. The migration works on the same store
 * key: it lifts an older document to the current version, restores a missing saved event and
 * fetches the DJ PIN from the saved events. It should run before load, because an object loaded
 * earlier still holds the old values and would write them back when saved.
 */
#include "AppSettings.h"
#include "model/Json.h"

#include "model/SavedEvent.h"
#include "model/StoredDocument.h"
#include "model/Tr.h"

#include <QDebug>

#include <cmath>

#ifndef JUKORA_PRODUCTION_URL
#error "JUKORA_PRODUCTION_URL must be set by the build"
#endif
#ifndef JUKORA_DEVELOPMENT_URL
#error "JUKORA_DEVELOPMENT_URL must be set by the build"
#endif

namespace jukora {

namespace {

const QString kLogPrefix = QStringLiteral("[AppSettings] ");

// Lets callers append a path that starts with a slash without doubling it. Removes all slashes at
// the end, so "host//" becomes "host", and a text of slashes alone becomes empty.
QString withoutTrailingSlash(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// Handed to replaceStoredDocument in save as its test for whether bytes can be read as settings.
// Only success counts; the decoded object is thrown away.
bool decodesAsSettings(const QByteArray &bytes)
{
    return json::decode<AppSettings>(bytes).ok();
}

} // namespace

// Both keys are required, unlike the keys of the settings themselves, which have defaults.
ReplyTemplate ReplyTemplate::decode(json::Reader &r)
{
    ReplyTemplate t;  // a fresh id every time
    t.text = r.required<QString>(u"text");
    t.language = r.required<QString>(u"language");
    return t;
}

// The id is left out, and decode makes a new one, so an id identifies a template only until the
// settings are loaded again.
QJsonObject ReplyTemplate::toJson() const
{
    return json::Writer().set(QStringLiteral("text"), text).set(QStringLiteral("language"), language);
}

// Built on the first call and shared from then on. Callers get a constant reference and must copy
// it before changing anything, as the migration does.
const AppSettings &AppSettings::defaults()
{
    static const AppSettings value;
    return value;
}

// Each key has a fallback, so documents written before a field existed can still be read. A new
// field needs a line here and one in toJson under the same key; with only one of them its value is
// lost between save and load.
AppSettings AppSettings::decode(json::Reader &r)
{
    const AppSettings &d = defaults();
    AppSettings s;
    s.activeEventId = r.value<QString>(u"activeEventId", d.activeEventId);
    s.djName = r.value<QString>(u"djName", d.djName);
    s.djPin = r.value<QString>(u"djPin", d.djPin);
    s.pollIntervalSecs = r.value<qint64>(u"pollIntervalSecs", d.pollIntervalSecs);
    s.notifyOnNewRequest = r.value<bool>(u"notifyOnNewRequest", d.notifyOnNewRequest);
    s.notifyOnMessage = r.value<bool>(u"notifyOnMessage", d.notifyOnMessage);
    s.notifyOnTipClick = r.value<bool>(u"notifyOnTipClick", d.notifyOnTipClick);
    s.soundEnabled = r.value<bool>(u"soundEnabled", d.soundEnabled);
    s.quickTipsEnabled = r.value<bool>(u"quickTipsEnabled", d.quickTipsEnabled);
    s.acceptedTermsVersion = r.value<QString>(u"acceptedTermsVersion", d.acceptedTermsVersion);
    s.lastRekordboxPath = r.value<QString>(u"lastRekordboxPath", d.lastRekordboxPath);
    s.lastRekordboxBookmark = r.value<QByteArray>(u"lastRekordboxBookmark", d.lastRekordboxBookmark);
    s.lastRekordboxAppSupportPath = r.value<QString>(u"lastRekordboxAppSupportPath", d.lastRekordboxAppSupportPath);
    s.lastRekordboxAppSupportBookmark = r.value<QByteArray>(u"lastRekordboxAppSupportBookmark", d.lastRekordboxAppSupportBookmark);
    s.lastSeratoPath = r.value<QString>(u"lastSeratoPath", d.lastSeratoPath);
    s.lastSeratoBookmark = r.value<QByteArray>(u"lastSeratoBookmark", d.lastSeratoBookmark);
    s.lastVirtualDJPath = r.value<QString>(u"lastVirtualDJPath", d.lastVirtualDJPath);
    s.lastVirtualDJBookmark = r.value<QByteArray>(u"lastVirtualDJBookmark", d.lastVirtualDJBookmark);
    s.developerModeEnabled = r.value<bool>(u"developerModeEnabled", d.developerModeEnabled);
    s.serverMode = r.value<ServerMode>(u"serverMode", d.serverMode);
    s.dedicatedServerURL = r.value<QString>(u"dedicatedServerURL", d.dedicatedServerURL);
    s.lastKnownRole = r.value<QString>(u"lastKnownRole", d.lastKnownRole);
    s.appearanceMode = r.value<AppearanceMode>(u"appearanceMode", d.appearanceMode);
    s.language = r.value<QString>(u"language", d.language);
    s.windowWidth = r.value<double>(u"windowWidth", d.windowWidth);
    s.windowHeight = r.value<double>(u"windowHeight", d.windowHeight);
    // Documents from before the version key existed count as version 1.
    s.settingsVersion = r.value<qint64>(u"settingsVersion", 1);
    // The three template lists fall back to empty lists, not to those of the default object.
    s.replyTemplates = r.value<QList<ReplyTemplate>>(u"replyTemplates", {});
    s.guestMessageTemplates = r.value<QList<ReplyTemplate>>(u"guestMessageTemplates", {});
    s.broadcastTemplates = r.value<QList<ReplyTemplate>>(u"broadcastTemplates", {});
    s.overlayConfigData = r.value<QByteArray>(u"overlayConfigData", d.overlayConfigData);
    s.playlistExportFolders = r.value<QMap<QString, QString>>(u"playlistExportFolders", d.playlistExportFolders);
    s.tidalClientToken = r.value<QString>(u"tidalClientToken", d.tidalClientToken);
    s.spotifyClientId = r.value<QString>(u"spotifyClientId", d.spotifyClientId);
    s.spotifyClientSecret = r.value<QString>(u"spotifyClientSecret", d.spotifyClientSecret);
    s.djEmail = r.value<QString>(u"djEmail", d.djEmail);
    s.cdjLibraryEnabled = r.value<bool>(u"cdjLibraryEnabled", d.cdjLibraryEnabled);
    s.cdjLinkSettings = r.value<CDJLinkSettings>(u"cdjLinkSettings", d.cdjLinkSettings);
    // Set from the defaults because there is no key to read it from.
    s.messageFontSize = d.messageFontSize;
    return s;
}

// The version is written as the object holds it. Saving does not raise it; only the migration sets
// it to the current one.
QJsonObject AppSettings::toJson() const
{
    // messageFontSize has no key: it lives only as long as the working copy.
    return json::Writer()
        .set(QStringLiteral("activeEventId"), activeEventId)
        .set(QStringLiteral("djName"), djName)
        .set(QStringLiteral("djPin"), djPin)
        .set(QStringLiteral("pollIntervalSecs"), pollIntervalSecs)
        .set(QStringLiteral("notifyOnNewRequest"), notifyOnNewRequest)
        .set(QStringLiteral("notifyOnMessage"), notifyOnMessage)
        .set(QStringLiteral("notifyOnTipClick"), notifyOnTipClick)
        .set(QStringLiteral("soundEnabled"), soundEnabled)
        .set(QStringLiteral("quickTipsEnabled"), quickTipsEnabled)
        .set(QStringLiteral("lastRekordboxPath"), lastRekordboxPath)
        .set(QStringLiteral("lastRekordboxBookmark"), lastRekordboxBookmark)
        .set(QStringLiteral("lastRekordboxAppSupportPath"), lastRekordboxAppSupportPath)
        .set(QStringLiteral("lastRekordboxAppSupportBookmark"), lastRekordboxAppSupportBookmark)
        .set(QStringLiteral("lastSeratoPath"), lastSeratoPath)
        .set(QStringLiteral("lastSeratoBookmark"), lastSeratoBookmark)
        .set(QStringLiteral("lastVirtualDJPath"), lastVirtualDJPath)
        .set(QStringLiteral("lastVirtualDJBookmark"), lastVirtualDJBookmark)
        .set(QStringLiteral("developerModeEnabled"), developerModeEnabled)
        .set(QStringLiteral("serverMode"), serverMode)
        .set(QStringLiteral("dedicatedServerURL"), dedicatedServerURL)
        .set(QStringLiteral("lastKnownRole"), lastKnownRole)
        .set(QStringLiteral("acceptedTermsVersion"), acceptedTermsVersion)
        .set(QStringLiteral("appearanceMode"), appearanceMode)
        .set(QStringLiteral("language"), language)
        .set(QStringLiteral("windowWidth"), windowWidth)
        .set(QStringLiteral("windowHeight"), windowHeight)
        .set(QStringLiteral("settingsVersion"), settingsVersion)
        .set(QStringLiteral("replyTemplates"), replyTemplates)
        .set(QStringLiteral("guestMessageTemplates"), guestMessageTemplates)
        .set(QStringLiteral("broadcastTemplates"), broadcastTemplates)
        .set(QStringLiteral("overlayConfigData"), overlayConfigData)
        .set(QStringLiteral("playlistExportFolders"), playlistExportFolders)
        .set(QStringLiteral("tidalClientToken"), tidalClientToken)
        .set(QStringLiteral("spotifyClientId"), spotifyClientId)
        .set(QStringLiteral("spotifyClientSecret"), spotifyClientSecret)
        .set(QStringLiteral("djEmail"), djEmail)
        .set(QStringLiteral("cdjLibraryEnabled"), cdjLibraryEnabled)
        .set(QStringLiteral("cdjLinkSettings"), cdjLinkSettings);
}

// A missing document and an unreadable one both give the defaults, and the caller cannot tell them
// apart. Nothing is written here, so an unreadable document stays in the store until a save
// replaces it.
AppSettings AppSettings::load(platform::PreferencesStore &store)
{
    const auto stored = store.bytes(QString::fromLatin1(kStoreKey));
    if (!stored)
        return defaults();
    auto settings = json::decode<AppSettings>(*stored);
    if (!settings)
        return defaults();
    // Moves the settings out of the result, which is not used again, and so avoids copying the
    // lists and byte arrays.
    return *std::move(settings);
}

// Returns true only when the document has been written. Both failures are logged, and neither
// changes the object itself, so the caller can correct it and save again.
bool AppSettings::save(platform::PreferencesStore &store) const
{
    // JSON has no text for an infinite or undefined number; such a window size
    // would come back as something else, so the record is not written at all.
    if (!std::isfinite(windowWidth) || !std::isfinite(windowHeight)) {
        qInfo().noquote() << kLogPrefix + QStringLiteral("not saved: window size %1 x %2 is not a finite number")
                                              .arg(windowWidth)
                                              .arg(windowHeight);
        return false;
    }
    // The second key and the decode test let the replacement treat a stored document that cannot
    // be read differently from one that can.
    if (!replaceStoredDocument(store, QString::fromLatin1(kStoreKey), QString::fromLatin1(kUnreadableStoreKey),
                               json::encodeToBytes(*this), decodesAsSettings, kLogPrefix)) {
        qInfo().noquote() << kLogPrefix + QStringLiteral("not saved: the preferences file could not be written");
        return false;
    }
    // Comes after the write, so a failed save does not announce settings that are not in the
    // store.
    Tr::settingsSaved();
    return true;
}

// The overlay configuration is a JSON document of its own, carried as bytes inside the settings.
// It is decoded anew on each call, so a caller that needs it often should keep the result. Bytes
// that do not decode give a default configuration, and the stored bytes stay as they are.
OverlayConfig AppSettings::overlayConfig() const
{
    auto config = json::decode<OverlayConfig>(overlayConfigData);
    if (!config)
        return OverlayConfig {};
    return *std::move(config);
}

// The address is fixed by the build, so it is trimmed once and kept. The macro must expand to a
// string literal, because QStringLiteral accepts nothing else.
QString AppSettings::productionBaseURL()
{
    static const QString url = withoutTrailingSlash(QStringLiteral(JUKORA_PRODUCTION_URL));
    return url;
}

QString AppSettings::developmentBaseURL()
{
    static const QString url = withoutTrailingSlash(QStringLiteral(JUKORA_DEVELOPMENT_URL));
    return url;
}

// The server mode counts only while developer mode is on. With a dedicated server stored and
// developer mode switched off, the production address is returned, yet the stored choice remains
// and applies again once developer mode is back on.
QString AppSettings::serverBaseURL() const
{
    if (!developerModeEnabled)
        return productionBaseURL();
    switch (serverMode) {
    case ServerMode::production:
        return productionBaseURL();
    case ServerMode::development:
        return developmentBaseURL();
    case ServerMode::dedicated:
        // Taken exactly as typed; only emptiness is checked.
        return dedicatedServerURL.isEmpty() ? productionBaseURL() : dedicatedServerURL;
    }
    // Reached only by a value outside the enumeration; production is the fallback here as well.
    return productionBaseURL();
}

namespace {

// A field of a legacy document is taken only when its value has the expected
// JSON type; anything else keeps the default.
template <typename T>
void take(const QJsonObject &legacy, const char *key, T &field)
{
    // Looking up a missing key gives an undefined value. It is treated like an explicit null, and
    // the field keeps what it held before the call.
    const QJsonValue v = legacy.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return;
    if (auto value = json::decodeValue<T>(v))
        field = *std::move(value);
}

// Lists the fields carried over from a version 1 document. The caller passes an object filled with
// defaults, so a field not named here starts at its default after that migration.
void takeFirstStage(const QJsonObject &legacy, AppSettings &s)
{
    take(legacy, "activeEventId", s.activeEventId);
    take(legacy, "djName", s.djName);
    take(legacy, "djPin", s.djPin);
    take(legacy, "pollIntervalSecs", s.pollIntervalSecs);
    take(legacy, "notifyOnNewRequest", s.notifyOnNewRequest);
    take(legacy, "notifyOnMessage", s.notifyOnMessage);
    take(legacy, "notifyOnTipClick", s.notifyOnTipClick);
    take(legacy, "soundEnabled", s.soundEnabled);
    take(legacy, "lastRekordboxPath", s.lastRekordboxPath);
    take(legacy, "lastRekordboxBookmark", s.lastRekordboxBookmark);
    take(legacy, "lastRekordboxAppSupportPath", s.lastRekordboxAppSupportPath);
    take(legacy, "lastRekordboxAppSupportBookmark", s.lastRekordboxAppSupportBookmark);
    take(legacy, "lastSeratoPath", s.lastSeratoPath);
    take(legacy, "lastSeratoBookmark", s.lastSeratoBookmark);
    take(legacy, "windowWidth", s.windowWidth);
    take(legacy, "windowHeight", s.windowHeight);
}

// The first non-empty "djPin" of the raw saved-events document, which older
// versions kept per event.
QString pinFromSavedEvents(platform::PreferencesStore &store)
{
    // Reads the raw JSON instead of going through SavedEvent, because the PIN is looked up under
    // the key that older versions used.
    const auto stored = store.bytes(QString::fromLatin1(SavedEvent::kStoreKey));
    if (!stored)
        return {};
    const QJsonDocument document = json::parseOrNull(*stored);
    if (!document.isArray())
        return {};
    // Held in a named constant so that both loops run over the same array without detaching a
    // copy.
    const QJsonArray events = document.array();
    // The whole array is checked before any PIN is taken. One entry that is not an object rejects
    // the document, even if an earlier event has a PIN: an array of a valid event and the number 5
    // gives an empty result.
    for (const QJsonValue &event : events) {
        if (!event.isObject())
            return {};
    }
    for (const QJsonValue &event : events) {
        const QJsonValue pin = event.toObject().value(QLatin1String("djPin"));
        // A PIN stored as a JSON number does not count, and events with an empty PIN are passed
        // over. With the PINs "", "4711" and "0815" the result is "4711".
        if (pin.isString() && !pin.toString().isEmpty())
            return pin.toString();
    }
    return {};
}

} // namespace

// Version 1 documents pass through both stages, later ones that are still below the current
// version only through the second. A document that is already current is left untouched, so
// calling this at every start does no harm to it.
void AppSettings::migrateLegacySettings(platform::PreferencesStore &store)
{
    const auto stored = store.bytes(QString::fromLatin1(kStoreKey));
    // Nothing has been stored yet, so there is nothing to carry over, and no document is created.
    if (!stored)
        return;
    const QJsonDocument document = json::parseOrNull(*stored);
    if (!document.isObject())
        return;
    const QJsonObject legacy = document.object();
    // A document without a version, or with one of the wrong type, counts as version 1, which
    // matches the fallback in decode.
    qint64 version = 1;
    take(legacy, "settingsVersion", version);
    // Also stops for versions above the current one, so a document written by a newer program is
    // not rewritten with a lower number.
    if (version >= kCurrentVersion)
        return;

    if (version <= 1) {
        // Rebuilt key by key, so a value of the wrong type costs only its own field.
        AppSettings settings = defaults();
        takeFirstStage(legacy, settings);
        // Set by hand because takeFirstStage leaves the version out.
        settings.settingsVersion = kCurrentVersion;
        settings.save(store);
        qInfo().noquote() << kLogPrefix + QStringLiteral("migrated settings of version %1 to version %2")
                                              .arg(version)
                                              .arg(kCurrentVersion);

        // The active event may be missing from the saved events. It is then added, so that the id
        // in the settings has an entry to point to.
        if (!settings.activeEventId.isEmpty()) {
            const QList<SavedEvent> events = SavedEvent::loadAll(store);
            const bool known = std::any_of(events.begin(), events.end(),
                                           [&](const SavedEvent &e) { return e.id == settings.activeEventId; });
            if (!known) {
                SavedEvent event;
                event.id = settings.activeEventId;
                // The list needs a name to show: with the DJ name "Mia" the event is called "Mia",
                // and without one it is called by its id.
                event.eventName = settings.djName.isEmpty() ? settings.activeEventId : settings.djName;
                event.djName = settings.djName;
                // The legacy settings are not asked for a creation time, so the entry gets the
                // time of the migration.
                event.createdAt = json::nowIso8601();
                SavedEvent::upsert(event, store);
            }
        }
    }

    // Second stage: the DJ PIN moved from the saved events into the settings.
    const auto current = store.bytes(QString::fromLatin1(kStoreKey));
    // Read from the store again, because the first stage may just have replaced the document. A
    // missing document is turned into a decode error, so the single test below covers both cases.
    auto decoded = current ? json::decode<AppSettings>(*current) : json::Result<AppSettings>(json::DecodeError {});
    if (!decoded) {
        // Saving the defaults here would only replace the DJ's document with
        // nothing of it; leave it for the DJ's next save, which keeps a copy.
        qInfo().noquote() << kLogPrefix + QStringLiteral("settings of version %1 could not be read; left as they are")
                                              .arg(version);
        return;
    }
    AppSettings settings = *std::move(decoded);
    // A PIN already in the settings wins; the saved events are searched only when it is empty.
    if (settings.djPin.isEmpty())
        settings.djPin = pinFromSavedEvents(store);
    // Raised even when no PIN was found, so the search is not repeated at the next start. For a
    // version 1 document the number is already current and this changes nothing.
    settings.settingsVersion = kCurrentVersion;
    settings.save(store);
}

} // namespace jukora
