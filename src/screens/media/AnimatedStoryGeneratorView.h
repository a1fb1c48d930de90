#pragma once

#include "MediaDesigner.h"
#include "StoryCanvas.h"
#include "StoryExport.h"
#include "StoryPreviewPlayer.h"

#include "live/Scheduler.h"

#include <QPointer>
#include <QVariantMap>

#include <memory>

namespace jukora::media {

// The animated story generator: the story settings edited by the panel, a
// looping preview, the music excerpt under the video and the MP4 export. The
// export runs in StoryExports, so it goes on when the screen goes; a screen
// made while it runs, or while its video waits, shows it and takes up its
// settings.
class AnimatedStoryGeneratorView : public jukora::media::MediaDesigner {
    Q_OBJECT
    QML_NAMED_ELEMENT(AnimatedStoryGeneratorViewModel)
    // Where exports run, so that they outlive the screen; JukoraApp hands in its own.
    Q_PROPERTY(jukora::media::StoryExports *exports READ exports WRITE setExports NOTIFY exportsChanged)
    Q_PROPERTY(QString infoText READ infoText NOTIFY configChanged)
    Q_PROPERTY(QVariantList styles READ styles CONSTANT)
    Q_PROPERTY(QVariantList effects READ effects CONSTANT)
    Q_PROPERTY(double exportProgress READ exportProgress NOTIFY exportProgressChanged)
    // A finished video waits to be saved (also after the save dialog closed
    // without a file); it goes only with a save, a discard or a new export.
    Q_PROPERTY(bool hasFinishedVideo READ hasFinishedVideo NOTIFY finishedVideoChanged)
    Q_PROPERTY(QString musicName READ musicName NOTIFY musicChanged)
    Q_PROPERTY(double musicTrackDuration READ musicTrackDuration NOTIFY musicChanged)
    Q_PROPERTY(double musicStartTime READ musicStartTime WRITE setMusicStartTime NOTIFY musicChanged)
    Q_PROPERTY(QString musicStartText READ musicStartText NOTIFY musicChanged)
    Q_PROPERTY(QString musicEndText READ musicEndText NOTIFY musicChanged)
    Q_PROPERTY(QList<float> waveformSamples READ waveformSamples NOTIFY musicChanged)
    Q_PROPERTY(bool isPlayingPreview READ isPlayingPreview NOTIFY previewChanged)

public:
    explicit AnimatedStoryGeneratorView(QObject *parent = nullptr);
    ~AnimatedStoryGeneratorView() override;

    const AnimatedStoryConfig &config() const { return m_config; }
    QVariantMap configMap() const override;
    bool wreathBlocked() const override { return m_config.showBanner && m_config.format != SocialFormat::story; }
    QString infoText() const;
    QVariantList styles() const;
    QVariantList effects() const;

    bool set(const QString &field, const QVariant &value) override;
    // A tap on a preset tile: the preset and its default background effect.
    Q_INVOKABLE void selectPreset(int id);
    void setConfig(const AnimatedStoryConfig &config);

    // The frame at a progress, with the screen's inputs as they stand.
    AnimatedStoryCanvasView frameAt(double progress) const;
    QSizeF canvasSize() const override;
    void paintCanvas(QPainter &painter, const QSizeF &size, double progress) const override;
    // The story's name (ui::proposedSaveName) with the event's name and the day
    // of a readable start; without an event's name, the preset's.
    QString proposedFileName() const override;
    // The preview's progress at a wall-clock time: frac(seconds ÷ duration).
    Q_INVOKABLE double previewProgress(double wallClockSeconds) const;

    // The export button: renders and encodes on workers, then lays the music
    // under it. `temporaryFolder` replaces the system's for tests.
    Q_INVOKABLE void exportVideo();
    // The cancel button: stops the export; it ends without a video and without a message.
    Q_INVOKABLE void cancelVideoExport();
    void setTemporaryFolder(const QString &folder) { m_tempFolder = folder; }
    double exportProgress() const { return m_exports ? m_exports->progress() : 0.0; }
    bool hasFinishedVideo() const { return !finishedVideoPath().isEmpty(); }
    QString finishedVideoPath() const { return m_exports ? m_exports->finishedVideo() : QString(); }
    // The save dialog's answer (SaveFile.h rules; a missing folder is made):
    // moves the finished video there. A failure keeps it for another try; a
    // dialog closed without a file keeps it too.
    Q_INVOKABLE bool saveVideoTo(const QUrl &file);
    // The DJ's discard: the finished video is removed.
    void discardPendingSave() override;
    bool hasPendingSave() const override { return hasFinishedVideo() && !isExporting(); }
    // Whether the save dialog should open by itself for the finished video:
    // true once per video, the first time this asks (the screen asks when the
    // video is done while it shows, or when it shows again); afterwards the
    // DJ opens it with "Video speichern…".
    Q_INVOKABLE bool takeSaveOffer();
    StoryExportJob *exportJob() const { return m_exports ? m_exports->job() : nullptr; }
    // Where exports run (they outlive the screen); JukoraApp hands in its own.
    StoryExports *exports() const { return m_exports; }
    void setExports(StoryExports *exports);

    // Music: an audio file dropped or picked; other kinds are ignored.
    Q_INVOKABLE bool setMusicFile(const QUrl &file);
    Q_INVOKABLE void removeMusic();
    QString musicPath() const { return m_musicPath; }
    QString musicName() const;
    double musicTrackDuration() const { return m_trackDuration; }
    double musicStartTime() const { return m_startTime; }
    void setMusicStartTime(double seconds);
    QString musicStartText() const;
    QString musicEndText() const;
    QList<float> waveformSamples() const { return m_waveform; }
    // The scrubber: where a click at x in a scrubber `width` wide puts the start.
    Q_INVOKABLE void scrubTo(double x, double width);
    Q_INVOKABLE double scrubberWindowWidth(double width) const;
    Q_INVOKABLE double scrubberWindowOffset(double width) const;

    // The listening preview: the excerpt from the chosen start, stopped by
    // hand, by a change of the music file or after the story's length.
    Q_INVOKABLE void togglePreview();
    bool isPlayingPreview() const { return m_playingPreview; }
    // Tests play silently and drive the stop timer by hand.
    void setPreviewPlayer(StoryPreviewPlayer *player) { m_previewPlayer = player; }

Q_SIGNALS:
    void exportsChanged();
    void exportProgressChanged();
    void finishedVideoChanged();
    void musicChanged();
    void previewChanged();
    // The export and its music are done (whether or not it worked).
    void exportEnded();

private:
    void changed();
    void updateInputs();
    void followExports();
    void onExportEnded();
    void stopPreview();
    StoryPreviewPlayer &previewPlayer();

    AnimatedStoryConfig m_config;
    std::shared_ptr<StoryFrameInputs> m_inputs;
    QPointer<StoryExports> m_exports;
    // The handed-in exports; nullptr (logged, shown as the status) when none were.
    StoryExports *exportsForAction();
    QString m_tempFolder;
    QString m_musicPath;
    double m_trackDuration = 0;
    double m_startTime = 0;
    QList<float> m_waveform;
    quint64 m_musicGeneration = 0;

    StoryPreviewPlayer *m_previewPlayer = nullptr;
    std::unique_ptr<AudioSinkPreviewPlayer> m_ownPreviewPlayer;
    bool m_playingPreview = false;
    // Each preview's stop timer carries the preview's number and stops only that one.
    quint64 m_previewNumber = 0;
    live::Scheduler::TaskId m_previewTimer = 0;
};

// The music excerpt's window in a scrubber of `width`: its width and offset.
double scrubberWindowWidth(double width, double trackDuration, double selection);
double scrubberWindowOffset(double width, double trackDuration, double selection, double startTime);
// The start a click at x sets.
double scrubberStartAt(double x, double width, double trackDuration, double selection);

} // namespace jukora::media
