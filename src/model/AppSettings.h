#pragma once

#include "model/CDJLinkSettings.h"
#include "model/Json.h"
#include "model/OverlayConfig.h"
#include "model/WireNames.h"
#include "platform/PreferencesStore.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

namespace jukora {

// One reusable text (quick reply, guest message, broadcast). The id only tells
// templates apart in memory: it is never stored or sent, and every decoding
// hands out fresh ids.
struct ReplyTemplate {
    QUuid id = QUuid::createUuid();
    QString text;
    QString language;

    bool operator==(const ReplyTemplate &) const = default;

    static ReplyTemplate decode(json::Reader &reader);
    QJsonObject toJson() const;
};

enum class AppearanceMode {
    system = 0, // "system"
    light = 1,  // "light"
    dark = 2    // "dark"
};

// Which web service developer mode talks to (and whose sign-in copies apply).
enum class ServerMode {
    production = 0,  // "production"
    development = 1, // "development"
    dedicated = 2    // "dedicated"
};

inline constexpr json::WireName<AppearanceMode> kAppearanceModeNames[] = {
    {AppearanceMode::system, u"system"}, {AppearanceMode::light, u"light"}, {AppearanceMode::dark, u"dark"}};
inline constexpr json::WireName<ServerMode> kServerModeNames[] = {
    {ServerMode::production, u"production"}, {ServerMode::development, u"development"}, {ServerMode::dedicated, u"dedicated"}};

inline bool fromWire(QStringView t, AppearanceMode &out) { return json::fromWireName(kAppearanceModeNames, t, out); }
inline QString toWire(AppearanceMode v) { return json::toWireName(kAppearanceModeNames, v); }
inline bool fromWire(QStringView t, ServerMode &out) { return json::fromWireName(kServerModeNames, t, out); }
inline QString toWire(ServerMode v) { return json::toWireName(kServerModeNames, v); }

// Every setting of the application. Its only persistent copy is one JSON
// document stored as bytes under "appSettings". While the application runs,
// the record is owned by the SettingsStore: read and change it there, never
// through load() and save(), which are for that store, the migration and tests.
struct AppSettings {
    static constexpr auto kStoreKey = "appSettings";
    // Where a stored document that cannot be read is kept before a save
    // replaces it: under this key with a time stamp appended (see StoredDocument.h).
    static constexpr auto kUnreadableStoreKey = "appSettings.unreadable";
    static constexpr qint64 kCurrentVersion = 3;

    QString activeEventId;
    QString djName;
    QString djPin;
    qint64 pollIntervalSecs = 3;
    bool notifyOnNewRequest = false;
    bool notifyOnMessage = true;
    bool notifyOnTipClick = true;
    bool soundEnabled = true;
    bool quickTipsEnabled = true;
    QString acceptedTermsVersion;
    QString lastRekordboxPath;
    QByteArray lastRekordboxBookmark;
    QString lastRekordboxAppSupportPath;
    QByteArray lastRekordboxAppSupportBookmark;
    QString lastSeratoPath;
    QByteArray lastSeratoBookmark;
    QString lastVirtualDJPath;
    QByteArray lastVirtualDJBookmark;
    double windowWidth = 1200.0;
    double windowHeight = 800.0;
    bool developerModeEnabled = false;
    QString lastKnownRole = QStringLiteral("user");
    ServerMode serverMode = ServerMode::production;
    QString dedicatedServerURL;
    AppearanceMode appearanceMode = AppearanceMode::system;
    QString language = QStringLiteral("de");
    qint64 settingsVersion = kCurrentVersion;  // a stored document without the key reads as 1
    QList<ReplyTemplate> replyTemplates;
    QList<ReplyTemplate> guestMessageTemplates;
    QList<ReplyTemplate> broadcastTemplates;
    double messageFontSize = 14.0;  // never stored: every loaded record has 14
    QByteArray overlayConfigData;   // the overlay configuration's own JSON
    QMap<QString, QString> playlistExportFolders;  // "rekordbox", "serato", "virtualdj" -> folder
    QString tidalClientToken;
    QString spotifyClientId;
    QString spotifyClientSecret;
    QString djEmail;
    bool cdjLibraryEnabled = false;
    CDJLinkSettings cdjLinkSettings;

    // Compares every field, messageFontSize and template ids included, so two
    // loads of a document with templates are never equal.
    bool operator==(const AppSettings &) const = default;

    static const AppSettings &defaults();

    // The stored record, or the defaults when nothing is stored or it does not
    // decode. Never writes.
    static AppSettings load(platform::PreferencesStore &store = platform::PreferencesStore::standard());
    // Replaces the stored document. A stored document that does not decode is
    // first kept under kUnreadableStoreKey, so a save never silently loses it.
    // False when the record cannot be stored (a window size that is not a
    // finite number, or a preferences file that cannot be written); then the
    // stored document stays as it was.
    bool save(platform::PreferencesStore &store = platform::PreferencesStore::standard()) const;

    // Brings a document written by an older version up to the current format.
    // Runs once at every start; a current document is only read.
    static void migrateLegacySettings(platform::PreferencesStore &store = platform::PreferencesStore::standard());

    // The stored overlay configuration, or its defaults when it is empty or does not decode.
    OverlayConfig overlayConfig() const;

    // Base URL of the web service (no trailing slash) by developer mode and server mode.
    QString serverBaseURL() const;
    static QString productionBaseURL();
    static QString developmentBaseURL();

    static AppSettings decode(json::Reader &reader);
    QJsonObject toJson() const;
};

} // namespace jukora
