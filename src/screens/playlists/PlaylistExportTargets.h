/*
 * Separates the export form from the programs and accounts it exports to. PlaylistExportTargets is
 * the abstract interface that the sheet and its run hold by reference or pointer, and
 * ProgramExportTargets implements it with the real services. The sheet asks the two state
 * questions when it redraws, and the run gets the same object for its exports. Another
 * implementation can take its place without a change to either.
 */
#pragma once

#include "djsoftware/PlaylistExportService.h"

#include "model/Track.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace jukora::playlists {

// What the export sheet needs of the DJ programs and streaming accounts: the
// export operations, whether rekordbox runs and whether Spotify is signed in.
// The application makes one and hands it to every screen that opens the
// export sheet (`exportTargets`).
class PlaylistExportTargets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application builds the export targets once.")

public:
    using QObject::QObject;

    // No signal tells of a change in this or the sign-in state, so a caller that shows them has to
    // ask again, as PlaylistExportSheet::changed() does.
    virtual bool isRekordboxRunning() const = 0;
    virtual bool isSpotifyLoggedIn() const = 0;
    // An ordinary function that returns when the export is over, so the caller's thread is held
    // meanwhile. That is also why references are enough for its arguments.
    virtual djsoftware::DJResult<djsoftware::ExportResult> exportToVirtualDJ(const QList<Track> &tracks,
                                                                             const QString &name,
                                                                             const std::optional<QString> &folder,
                                                                             const QString &home) = 0;
    virtual djsoftware::DJResult<djsoftware::ExportResult> exportToSerato(const QList<Track> &tracks,
                                                                          const QString &name,
                                                                          const std::optional<QString> &parentCrate,
                                                                          const QString &seratoFolder) = 0;
    // The three coroutine exports take their arguments by value. A coroutine can suspend and
    // outlive the caller's variables, so an override must not be changed to take references, which
    // could dangle after the first suspension.
    virtual QCoro::Task<djsoftware::DJResult<djsoftware::ExportResult>> exportToRekordbox(QList<Track> tracks,
                                                                                          QString name, QString dbPath,
                                                                                          QString appSupportPath) = 0;
    virtual QCoro::Task<djsoftware::DJResult<djsoftware::ExportResult>> exportToSpotify(QList<Track> tracks,
                                                                                        QString name) = 0;
    virtual QCoro::Task<djsoftware::DJResult<djsoftware::ExportResult>> exportToAppleMusic(QList<Track> tracks,
                                                                                           QString name) = 0;
};

// The DJ programs on this computer and the program's streaming accounts.
class ProgramExportTargets final : public PlaylistExportTargets {
public:
    // The class has no Q_OBJECT, as it adds no signals, slots or properties; to Qt's meta-object
    // system it appears as its base class.
    explicit ProgramExportTargets(QObject *parent = nullptr);

    bool isRekordboxRunning() const override;
    bool isSpotifyLoggedIn() const override;
    djsoftware::DJResult<djsoftware::ExportResult> exportToVirtualDJ(const QList<Track> &tracks, const QString &name,
                                                                     const std::optional<QString> &folder,
                                                                     const QString &home) override;
    djsoftware::DJResult<djsoftware::ExportResult> exportToSerato(const QList<Track> &tracks, const QString &name,
                                                                  const std::optional<QString> &parentCrate,
                                                                  const QString &seratoFolder) override;
    QCoro::Task<djsoftware::DJResult<djsoftware::ExportResult>> exportToRekordbox(QList<Track> tracks, QString name,
                                                                                  QString dbPath,
                                                                                  QString appSupportPath) override;
    QCoro::Task<djsoftware::DJResult<djsoftware::ExportResult>> exportToSpotify(QList<Track> tracks, QString name) override;
    QCoro::Task<djsoftware::DJResult<djsoftware::ExportResult>> exportToAppleMusic(QList<Track> tracks,
                                                                                   QString name) override;
};

} // namespace jukora::playlists
