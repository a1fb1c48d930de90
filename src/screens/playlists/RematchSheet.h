#pragma once

#include "PlaylistRules.h"
#include "RematchImports.h"
#include "RematchRules.h"

#include "model/AppSettings.h"
#include "model/DJLibrary.h"
#include "model/PlaylistImportSession.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace jukora {
class SettingsStore;
}

namespace jukora::matching {
class PlaylistMatchingEngine;
}

namespace jukora::librarysources {
struct LibraryLoadOptions;
class LibraryServices;
}

namespace jukora::platform {
class PreferencesStore;
}

namespace jukora::playlists {

class PlaylistsCalls;

// The DJ's local library for a rematch, with a note per selected source that
// gave nothing (so an empty library can say why).
struct RematchLibrary {
    QList<RekordboxTrack> tracks;
    QStringList emptySources;
};

// Where a rematch reads the DJ's library. The application builds one
// (LocalRematchLibraries) and the playlists screen hands it to each of its
// rematch sheets; a test hands its own the same way.
class RematchLibraries : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application builds the rematch's library once.")

public:
    using QObject::QObject;
    virtual QCoro::Task<RematchLibrary> load(DJMatchSource source, AppSettings settings) = 0;
};

// The DJ's folders from the settings, read with the library readers, and the
// Music library export the library screens read.
class LocalRematchLibraries final : public RematchLibraries {
    Q_OBJECT

public:
    // Both outlive the object.
    LocalRematchLibraries(librarysources::LibraryServices &readers, platform::PreferencesStore &preferences,
                          QObject *parent = nullptr);
    QCoro::Task<RematchLibrary> load(DJMatchSource source, AppSettings settings) override;

private:
    librarysources::LibraryServices &m_readers;
    platform::PreferencesStore &m_preferences;
};

// The options the library is read with.
librarysources::LibraryLoadOptions rematchLibraryOptions();

// Matches the tracks of a server playlist that have no file here against the
// DJ's local library and, on request, rewrites the playlist so that the
// matched tracks point at the DJ's files. The old playlist is replaced only
// when every uploaded track is found again, and removed only after the new
// one exists.
//
// Closing the sheet stops a running match and the sheet goes; an import runs
// to its end in the rematch imports (RematchImports.h).
class RematchSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RematchSheetModel)
    QML_UNCREATABLE("made by the playlists screen")
    // "idle", "loadingLibrary", "matching", "reviewing" or "done".
    Q_PROPERTY(QString phase READ phaseName NOTIFY stateChanged)
    Q_PROPERTY(qint64 doneCount READ doneCount NOTIFY stateChanged)
    Q_PROPERTY(double matchProgress READ matchProgress NOTIFY stateChanged)
    Q_PROPERTY(bool isImporting READ isImporting NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(bool hasResults READ hasResults NOTIFY stateChanged)
    // {id, title, artist, libraryTitle, libraryArtist} per result.
    Q_PROPERTY(QVariantList matchedRows READ matchedRows NOTIFY stateChanged)
    Q_PROPERTY(QVariantList notFoundRows READ notFoundRows NOTIFY stateChanged)
    // Which sources gave nothing, when the library came back empty.
    Q_PROPERTY(QString emptyLibraryText READ emptyLibraryText NOTIFY stateChanged)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY stateChanged)
    Q_PROPERTY(qint64 matchedCount READ matchedCount NOTIFY stateChanged)

public:
    enum class Phase { idle, loadingLibrary, matching, reviewing, done };

    RematchSheet(ServerPlaylist playlist, DJMatchSource matchSource, SettingsStore *settings,
                 std::function<void()> onComplete, QObject *parent = nullptr);
    ~RematchSheet() override;

    void setApi(PlaylistsCalls *api) { m_api = api; }
    // The replacements, which outlive the sheet (the playlists screen's).
    void setImports(RematchImports *imports) { m_imports = imports; }
    // Where the library is read (the playlists screen's).
    void setLibraries(RematchLibraries *libraries) { m_libraries = libraries; }

    Phase phase() const { return m_phase; }
    QString phaseName() const;
    qint64 doneCount() const { return m_doneCount; }
    double matchProgress() const { return m_matchProgress; }
    // This sheet's import, or one the rematch imports run for the playlist
    // (started by a sheet shown before).
    bool isImporting() const;
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    QString title() const;
    QString subtitle() const;
    PlaylistImportSession *session() const { return m_session.get(); }
    bool hasSession() const { return m_session != nullptr; }
    bool hasResults() const { return m_session && !m_session->results().isEmpty(); }
    QVariantList matchedRows() const;
    QVariantList notFoundRows() const;
    qint64 matchedCount() const;
    QString emptyLibraryText() const;

    // Loads the library and matches; started when the sheet appears.
    Q_INVOKABLE void startMatching();
    Q_INVOKABLE void importMatches();
    // The sheet is no longer shown: a running match stops, a running import
    // finishes and then the object goes.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void stateChanged();

private:
    // The handed-in calls; nullptr (logged, and "not available" shown) when none were.
    PlaylistsCalls *api();
    // The replacements handed in; nullptr (logged, and "not available" shown) when none were.
    RematchImports *handedImports();
    void showError(const QString &text);
    QCoro::Task<> runMatching();
    QCoro::Task<> runImport();

    ServerPlaylist m_playlist;
    DJMatchSource m_matchSource;
    QPointer<SettingsStore> m_settings;
    std::function<void()> m_onComplete;
    PlaylistsCalls *m_api = nullptr;
    QPointer<RematchImports> m_imports;
    QPointer<RematchLibraries> m_libraries;

    Phase m_phase = Phase::idle;
    qint64 m_doneCount = 0;
    double m_matchProgress = 0.0;
    std::unique_ptr<PlaylistImportSession> m_session;
    QList<UnmatchedTrack> m_unmatched; // the tracks of the session's results, in order
    QStringList m_emptySources;
    bool m_libraryEmpty = false;
    bool m_isImporting = false;
    bool m_closed = false;
    // The event whose new playlist was made by an import whose later step
    // failed: a retry there only deletes the old playlist.
    std::optional<QString> m_replacementMadeIn;
    std::optional<QString> m_errorMessage;
    std::unique_ptr<matching::PlaylistMatchingEngine> m_engine;
};

} // namespace jukora::playlists
