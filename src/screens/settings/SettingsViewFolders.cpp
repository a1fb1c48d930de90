// The DJ software section of the settings screen: the four folders, their
// detection and picking, the rekordbox and VirtualDJ tests and the bridge
// status lines.

#include "SettingsView.h"

#include "settings/PathPickerRow.h"

#include "live/DJSoftwareManagerApi.h"
#include "model/SettingsStore.h"

#include "platform/DJSoftwareFolders.h"
#include "platform/FolderAccess.h"
#include "platform/HomeDirectory.h"
#include "platform/PickerFolder.h"

#include "model/LocalizedString.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace jukora::settings {

namespace {

struct FolderRowTexts {
    const char *titleKey;
    const char *buttonKey;
    const char *messageKey;
};

constexpr std::array<FolderRowTexts, SettingsView::kFolderCount> kFolderRowTexts {{
    {"settings_rekordbox_db_folder", "settings_rekordbox_db_pick", "settings_panel_rekordbox_db_msg"},
    {"settings_rekordbox_appsupport", "settings_rekordbox_appsupport_pick", "settings_panel_rekordbox_support_msg"},
    {"settings_serato_library", "settings_serato_pick", "settings_panel_serato_msg"},
    {"settings_virtualdj_folder", "settings_virtualdj_pick", "settings_panel_virtualdj_msg"},
}};

QString parentFolder(const QString &path)
{
    return QFileInfo(path).path();
}

} // namespace

QString SettingsView::targetPath(Folder which) const
{
    switch (which) {
    case Folder::rekordboxDb:
        if (auto *manager = djSoftware()) {
            if (const auto database = manager->findMasterDatabase())
                return parentFolder(*database);
        }
        break;
    case Folder::rekordboxAppSupport:
        if (auto *manager = djSoftware()) {
            if (const auto folder = manager->findAppSupportPath())
                return *folder;
        }
        break;
    case Folder::serato:
        if (const auto folder = platform::firstReadableFolder(platform::seratoLibraryCandidates(home())))
            return *folder;
        break;
    case Folder::virtualDJ:
        if (const auto folder = platform::firstReadableFolder(platform::virtualDJFolderCandidates(home())))
            return *folder;
        break;
    }
    return lookedIn(which).constLast(); // the home folder's own place
}

QString SettingsView::home()
{
    const QString home = platform::realHomeDirectory();
    return home.isEmpty() ? QStringLiteral("~") : home;
}

QStringList SettingsView::lookedIn(Folder which)
{
    switch (which) {
    case Folder::rekordboxDb:
        return platform::locationsLookedIn(home(), QStringLiteral("AppData/Roaming/Pioneer/rekordbox"),
                                           QStringLiteral("Library/Pioneer/rekordbox6"));
    case Folder::rekordboxAppSupport:
        return platform::locationsLookedIn(home(), QStringLiteral("AppData/Roaming/Pioneer"),
                                           QStringLiteral("Library/Application Support/Pioneer"));
    case Folder::serato:
        return platform::locationsLookedIn(home(), QStringLiteral("Music/_Serato_"), QStringLiteral("Music/_Serato_"));
    case Folder::virtualDJ:
        return platform::locationsLookedIn(home(), QStringLiteral("Documents/VirtualDJ"),
                                           QStringLiteral("Documents/VirtualDJ"));
    }
    return {};
}

QString SettingsView::targetText(Folder which) const
{
    const QString target = targetPath(which);
    const QStringList places = lookedIn(which);
    // Nothing found: every place looked in, one a line.
    return target == places.constLast() && !QFileInfo::exists(target) ? places.join(QLatin1Char('\n')) : target;
}

void SettingsView::detectFolders()
{
    if (auto *manager = djSoftware()) {
        if (const auto database = manager->findMasterDatabase())
            folderState(Folder::rekordboxDb).autoDetectedPath = parentFolder(*database);
        folderState(Folder::rekordboxAppSupport).autoDetectedPath = manager->findAppSupportPath();
    }
    const QString serato = targetPath(Folder::serato);
    if (QFileInfo::exists(serato))
        folderState(Folder::serato).autoDetectedPath = serato;
    const QString virtualDJ = targetPath(Folder::virtualDJ);
    if (QFileInfo::exists(virtualDJ))
        folderState(Folder::virtualDJ).autoDetectedPath = virtualDJ;
    for (FolderState &folder : m_folders)
        folder.bookmarkValid = bookmarkValidity(folder.bookmark);
    Q_EMIT changed();
}

QVariantList SettingsView::folderRows() const
{
    QVariantList rows;
    platform::PreferencesStore *preferences = m_settings ? &m_settings->preferences() : nullptr;
    const auto text = [preferences](const char *key) {
        return preferences ? localizedString(QString::fromLatin1(key), *preferences) : QString::fromLatin1(key);
    };
    for (int i = 0; i < kFolderCount; ++i) {
        const FolderState &f = m_folders[size_t(i)];
        const std::optional<QString> current = !f.path.isEmpty() ? std::optional<QString>(f.path) : f.autoDetectedPath;
        // The database folder is checked for its database; a folder that is
        // not there is the bookmark's matter ("Abgelaufen").
        const bool checksDatabase = Folder(i) == Folder::rekordboxDb && current && QFileInfo(*current).isDir();
        rows.append(QVariantMap {
            {QStringLiteral("title"), text(kFolderRowTexts[size_t(i)].titleKey)},
            {QStringLiteral("buttonLabel"), text(kFolderRowTexts[size_t(i)].buttonKey)},
            {QStringLiteral("targetPath"), targetText(Folder(i))},
            {QStringLiteral("currentPath"), current.value_or(QString())},
            {QStringLiteral("hasCurrentPath"), current.has_value()},
            {QStringLiteral("bookmarkValid"), f.bookmarkValid ? int(*f.bookmarkValid) : -1},
            {QStringLiteral("savedConfirm"), f.savedConfirm},
            {QStringLiteral("missingContent"), checksDatabase ? missingDatabaseText(*current) : QString()},
        });
    }
    return rows;
}

SettingsView::FolderPrompt SettingsView::folderPrompt(Folder which) const
{
    const QString target = targetPath(which);
    platform::PreferencesStore &preferences = m_settings->preferences();
    FolderPrompt prompt;
    prompt.title = localizedString(QString::fromLatin1(kFolderRowTexts[size_t(which)].messageKey), preferences).arg(target);
    prompt.acceptLabel = localizedString(QStringLiteral("settings_panel_select"), preferences);
    // The folder holding the one picked last, else the one holding the
    // expected folder, else the home folder: never the program's working
    // directory.
    const FolderState &folder = m_folders[size_t(which)];
    const QString last = folder.path.isEmpty() ? QString() : parentFolder(folder.path);
    prompt.currentFolder = QUrl::fromLocalFile(platform::pickerStartFolder(last, {parentFolder(target)}));
    return prompt;
}

void SettingsView::pickFolder(int row)
{
    if (row < 0 || row >= kFolderCount || !m_settings)
        return;
    const FolderPrompt prompt = folderPrompt(Folder(row));
    Q_EMIT folderPickRequested(row, prompt.title, prompt.acceptLabel, prompt.currentFolder);
}

void SettingsView::folderChosen(int row, const QUrl &url)
{
    if (row < 0 || row >= kFolderCount || !url.isLocalFile())
        return;
    saveFolderSelection(Folder(row), url.toLocalFile());
}

void SettingsView::saveFolderSelection(Folder which, const QString &chosenPath)
{
    if (!m_settings)
        return;
    // A chosen file stands for the folder that holds it.
    const QFileInfo chosen(chosenPath);
    QString folder = chosen.isFile() ? chosen.absolutePath() : chosen.absoluteFilePath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty())
        folder = canonical;
    folder = QDir::cleanPath(folder);
    // Without a bookmark the folder is stored alone, so nothing of the
    // previous folder stays beside it.
    const QByteArray bookmark = platform::FolderAccess::bookmarkFor(folder);

    const bool stored = m_settings->update([which, &folder, &bookmark](AppSettings &s) {
        switch (which) {
        case Folder::rekordboxDb:
            s.lastRekordboxPath = folder;
            s.lastRekordboxBookmark = bookmark;
            break;
        case Folder::rekordboxAppSupport:
            s.lastRekordboxAppSupportPath = folder;
            s.lastRekordboxAppSupportBookmark = bookmark;
            break;
        case Folder::serato:
            s.lastSeratoPath = folder;
            s.lastSeratoBookmark = bookmark;
            break;
        case Folder::virtualDJ:
            s.lastVirtualDJPath = folder;
            s.lastVirtualDJBookmark = bookmark;
            break;
        }
    });
    if (!stored) {
        m_saveResult = localizedString(QStringLiteral("settings_save_failed"), m_settings->preferences());
        m_saveResultSuccess = false;
        Q_EMIT changed();
        return;
    }
    FolderState &state = folderState(which);
    state.path = folder;
    state.bookmark = bookmark;
    state.bookmarkValid = !bookmark.isEmpty();
    state.savedConfirm = !bookmark.isEmpty();
    Q_EMIT changed();
    if (state.savedConfirm) {
        // Every pick ends its own confirmation; a second pick is not waited for.
        QTimer::singleShot(kSavedConfirmMs, this, [this, which] {
            folderState(which).savedConfirm = false;
            Q_EMIT changed();
        });
    }
}

bool SettingsView::canTestRekordbox() const
{
    const FolderState &db = m_folders[size_t(Folder::rekordboxDb)];
    return !db.bookmark.isEmpty() || !db.path.isEmpty() || db.autoDetectedPath.has_value();
}

QString SettingsView::effectiveRekordboxDbFolder() const
{
    const FolderState &f = m_folders[size_t(Folder::rekordboxDb)];
    return !f.path.isEmpty() ? f.path : f.autoDetectedPath.value_or(QString());
}

QString SettingsView::effectiveRekordboxAppSupportFolder() const
{
    const FolderState &f = m_folders[size_t(Folder::rekordboxAppSupport)];
    return !f.path.isEmpty() ? f.path : f.autoDetectedPath.value_or(QString());
}

std::optional<QString> SettingsView::masterDatabaseIn(const QString &folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    const QString database = QDir(folder).filePath(QStringLiteral("master.db"));
    if (!QFileInfo(database).isFile())
        return std::nullopt;
    return database;
}

QString SettingsView::missingDatabaseText(const QString &folder) const
{
    if (masterDatabaseIn(folder))
        return QString();
    const QString text = m_settings
                             ? localizedString(QStringLiteral("settings_masterdb_not_found"), m_settings->preferences())
                             : localizedString(QStringLiteral("settings_masterdb_not_found"));
    return text.arg(folder);
}

void SettingsView::testRekordbox()
{
    if (!m_settings)
        return;
    platform::PreferencesStore &preferences = m_settings->preferences();
    m_rekordboxStatus.reset();
    m_rekordboxTestSuccess = false;
    if (!canTestRekordbox()) {
        m_rekordboxStatus = localizedString(QStringLiteral("settings_no_rekordbox_folder"), preferences);
        Q_EMIT changed();
        return;
    }
    const auto dbUrl = platform::FolderAccess::resolve(folder(Folder::rekordboxDb).bookmark);
    const auto supportUrl = platform::FolderAccess::resolve(folder(Folder::rekordboxAppSupport).bookmark);
    const QString dbFolder = dbUrl ? *dbUrl : effectiveRekordboxDbFolder();
    const QString supportFolder = supportUrl ? *supportUrl : effectiveRekordboxAppSupportFolder();
    // A folder without the database is said here, in the rows' words, not
    // handed to the reader.
    const std::optional<QString> databasePath = masterDatabaseIn(dbFolder);
    if (!databasePath) {
        m_rekordboxStatus = missingDatabaseText(dbFolder);
        Q_EMIT changed();
        return;
    }
    Q_EMIT changed();
    [](QPointer<SettingsView> self, QString database, QString support) -> QCoro::Task<> {
        if (self)
            co_await self->runRekordboxTest(database, support);
    }(QPointer<SettingsView>(this), *databasePath, supportFolder);
}

QCoro::Task<> SettingsView::runRekordboxTest(QString masterDbPath, QString appSupportPath)
{
    live::DJSoftwareManagerApi *manager = djSoftware();
    if (!manager)
        co_return;
    QPointer<SettingsView> self(this);
    QPointer<SettingsStore> settings = m_settings.get();
    const live::RekordboxAccessOutcome outcome = co_await manager->validateRekordboxAccess(masterDbPath, appSupportPath);
    if (!self || !settings)
        co_return;
    platform::PreferencesStore &preferences = settings->preferences();
    const QString errorPrefix = localizedString(QStringLiteral("error_prefix"), preferences) + QStringLiteral(": ");
    if (outcome.error || !outcome.answer) {
        m_rekordboxStatus = errorPrefix + (outcome.error ? outcome.error->description : QString());
        m_rekordboxTestSuccess = false;
    } else if (!outcome.answer->ok) {
        // The reader answered that it cannot open the library.
        m_rekordboxStatus = errorPrefix
            + outcome.answer->error.value_or(localizedString(QStringLiteral("settings_rekordbox_not_readable"), preferences));
        m_rekordboxTestSuccess = false;
    } else {
        const QString type
            = outcome.answer->type.value_or(localizedString(QStringLiteral("settings_rekordbox_detected"), preferences));
        QString status = localizedString(QStringLiteral("settings_rekordbox_ok"), preferences).arg(type);
        if (outcome.answer->trackCount)
            status += QStringLiteral(" – ")
                + localizedCount(QStringLiteral("settings_track_count"), *outcome.answer->trackCount, preferences);
        m_rekordboxStatus = status;
        m_rekordboxTestSuccess = true;
    }
    Q_EMIT changed();
}

void SettingsView::testVirtualDJ()
{
    m_virtualDJTestResult.reset();
    m_virtualDJTestSuccess = false;
    Q_EMIT changed();
    [](QPointer<SettingsView> self) -> QCoro::Task<> {
        if (self)
            co_await self->runVirtualDJTest();
    }(QPointer<SettingsView>(this));
}

QCoro::Task<> SettingsView::runVirtualDJTest()
{
    live::DJSoftwareManagerApi *manager = djSoftware();
    if (!manager)
        co_return;
    // The folder of the row: the stored one, else the detected one, else
    // the default (an empty path).
    const FolderState &row = folder(Folder::virtualDJ);
    const QString folderPath = !row.path.isEmpty() ? row.path : row.autoDetectedPath.value_or(QString());
    QPointer<SettingsView> self(this);
    QPointer<SettingsStore> settings = m_settings.get();
    const bool available = co_await manager->isVirtualDJAvailable(folderPath);
    if (!self || !settings)
        co_return;
    platform::PreferencesStore &preferences = settings->preferences();
    m_virtualDJTestResult = localizedString(available ? QStringLiteral("settings_virtualdj_connected")
                                                      : QStringLiteral("settings_virtualdj_not_running"),
                                            preferences);
    m_virtualDJTestSuccess = available;
    Q_EMIT changed();
}

void SettingsView::refreshBridgeStatuses()
{
    if (!m_settings || !m_djSoftware)
        return;
    // The manager lives as long as the application.
    [](QPointer<SettingsView> self, live::DJSoftwareManagerApi *manager, AppSettings settings) -> QCoro::Task<> {
        co_await manager->refreshBridgeStatuses(settings);
        if (self)
            Q_EMIT self->changed();
    }(QPointer<SettingsView>(this), m_djSoftware, m_settings->current());
}

bool SettingsView::bridgesAvailable() const
{
    auto *manager = djSoftware();
    return manager && manager->bridgesAvailable();
}

QVariantList SettingsView::bridgeLines() const
{
    QVariantList lines;
    auto *manager = djSoftware();
    const bool available = bridgesAvailable();
    platform::PreferencesStore *preferences = m_settings ? &m_settings->preferences() : nullptr;
    const auto text = [preferences](const QString &key) {
        return preferences ? localizedString(key, *preferences) : key;
    };
    const auto statusText = [preferences](const live::BridgeStatus &status) {
        return preferences ? status.displayText(*preferences) : status.displayText();
    };
    const auto color = [](const live::BridgeStatus &status, bool isRekordbox) {
        using Kind = live::BridgeStatus::Kind;
        switch (status.kind) {
        case Kind::connected:
            return QStringLiteral("green");
        case Kind::autoDetected:
        case Kind::configured:
            return QStringLiteral("blue");
        case Kind::notConfigured:
            return QStringLiteral("secondary");
        default:
            return isRekordbox ? QStringLiteral("red") : QStringLiteral("secondary");
        }
    };
    const std::array<std::pair<const char *, const char *>, 3> bridges {
        {{"record.circle", "Rekordbox"}, {"s.circle", "Serato"}, {"v.circle", "VirtualDJ"}}};
    for (size_t i = 0; i < bridges.size(); ++i) {
        live::BridgeStatus status;
        if (manager && available) {
            status = i == 0 ? manager->rekordboxBridgeStatus()
                : i == 1    ? manager->seratoBridgeStatus()
                            : manager->virtualDJBridgeStatus();
        }
        lines.append(QVariantMap {
            {QStringLiteral("symbol"), QString::fromLatin1(bridges[i].first)},
            {QStringLiteral("name"), QString::fromLatin1(bridges[i].second)},
            {QStringLiteral("text"), available ? statusText(status) : text(QStringLiteral("settings_not_available_in_build"))},
            {QStringLiteral("color"), available ? color(status, i == 0) : QStringLiteral("secondary")},
        });
    }
    return lines;
}

QString SettingsView::playlistStatusText() const
{
    auto *manager = djSoftware();
    if (!manager || !manager->bridgesAvailable())
        return {};
    // The manager keeps its status in its own words; the DJ reads it in the
    // interface language ("Playlist vorhanden (<id>)" carries the id).
    const QString status = manager->playlistStatus().value_or(QString());
    static const QString withId = QStringLiteral("Playlist vorhanden (");
    if (status.startsWith(withId) && status.endsWith(QLatin1Char(')')))
        return systemLocalizedString(QStringLiteral("Playlist vorhanden (%1)"))
            .arg(status.mid(withId.size(), status.size() - withId.size() - 1));
    return status.isEmpty() ? status : systemLocalizedString(status);
}

bool SettingsView::playlistFound() const
{
    auto *manager = djSoftware();
    return manager && manager->bridgesAvailable() && manager->playlistFound();
}

} // namespace jukora::settings
