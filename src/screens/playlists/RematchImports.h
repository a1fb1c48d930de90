#pragma once

// The rematch's replacement of a server playlist: the upload of the matched
// tracks, the new playlist and the deletion of the old. The work goes on when
// the sheet goes away (it would otherwise stop between making the new
// playlist and deleting the old one), so it belongs to an object that lives
// as long as the settings it is made for. A sheet starts it with everything
// taken at the press, follows its running flag for its playlist (a sheet
// opened again is busy too) and shows the outcome while it is still there.

#include "model/DJLibrary.h"
#include "model/Track.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora {
class SettingsStore;
}

namespace jukora::playlists {

class PlaylistsCalls;

// What a replacement is given when it starts.
struct RematchImportInput {
    ServerPlaylist playlist;   // the one replaced
    QList<TrackInput> records; // its tracks with the matched files
    // The event whose new playlist an earlier try made before a later step
    // failed: this try only deletes the old one.
    std::optional<QString> replacementMadeIn;
};

// How a replacement ended.
struct RematchImportOutcome {
    bool done = false;
    std::optional<QString> error;
    std::optional<QString> replacementMadeIn; // for the next try
};

// The application makes one and hands it to the playlists screen, which
// hands it to each rematch sheet.
class RematchImports final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the rematch's replacements.")
public:
    // `settings` outlives the object.
    explicit RematchImports(SettingsStore &settings, QObject *parent = nullptr);

    // Every call goes to the event active now; once another one is active,
    // nothing more is sent. `api` must outlive the replacement.
    QCoro::Task<RematchImportOutcome> replace(RematchImportInput input, PlaylistsCalls &api);
    // A replacement of this playlist is under way.
    bool isRunningFor(qint64 playlistId) const { return m_running.contains(playlistId); }

Q_SIGNALS:
    void runningChanged();
    // A replacement of the playlist ended with the old one gone.
    void replaced(qint64 playlistId);

private:
    SettingsStore &m_settings;
    QList<qint64> m_running; // the playlists, once per replacement
};

} // namespace jukora::playlists
