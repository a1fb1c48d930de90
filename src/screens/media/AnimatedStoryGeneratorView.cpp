/*
 * Drives a screen that designs an animated story, previews it with a music excerpt and exports it
 * as video. Every settings edit passes through setConfig, whose signals refresh a shared inputs
 * object by way of canvasChanged, and the export is started with that same object. The running
 * export and its finished video belong to a separate exports object, so a new screen can be given
 * it and take up where another left off. Music is read on a worker thread, and a generation
 * counter drops results that arrive too late. The scrubber arithmetic sits in free functions that
 * work on plain numbers.
 */
#include "AnimatedStoryGeneratorView.h"
#include "ui/HandedIn.h"

#include "CanvasKit.h"
#include "ConfigFields.h"
#include "StoryVideo.h"

#include "model/LocalizedString.h"
#include "platform/FileNames.h"
#include "ui/SaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace jukora::media {

namespace {

// The one table that ties field names to config members: configMap reads through it and set()
// writes through it, so an entry added here becomes readable and settable at once. The preset is
// absent on purpose of neither path: configMap adds its id and name itself, and selectPreset
// changes it.
const std::vector<ConfigField<AnimatedStoryConfig>> &storyFields()
{
    using C = AnimatedStoryConfig;
    static const std::vector<ConfigField<C>> fields {
        choiceField("format", &C::format),
        choiceField("animationStyle", &C::animationStyle),
        numberField("duration", &C::duration),
        flagField("showQR", &C::showQR),
        flagField("showBranding", &C::showBranding),
        flagField("showBanner", &C::showBanner),
        choiceField("bannerDecoration", &C::bannerDecoration),
        textField("customTagline", &C::customTagline),
        flagField("showHashtag", &C::showHashtag),
        textField("hashtagText", &C::hashtagText),
        numberField("pulseRate", &C::pulseRate),
        choiceField("backgroundEffect", &C::backgroundEffect),
        choiceField("geometricFlowShape", &C::geometricFlowShape),
        textField("wreathNumber", &C::wreathNumber),
        choiceField("wreathStyle", &C::wreathStyle),
        numberField("titleFontScale", &C::titleFontScale),
        numberField("djNameScale", &C::djNameScale),
        numberField("qrSizeScale", &C::qrSizeScale),
    };
    return fields;
}

// The music files a drop or pick takes, by extension in any case.
bool storyMusicExtension(const QString &path)
{
    // Compared in lower case against the text after the last dot, so "set.final.MP3" passes as
    // mp3, while a name without a dot has an empty suffix and is refused.
    static const QStringList accepted {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                       QStringLiteral("wav"), QStringLiteral("aiff"), QStringLiteral("flac")};
    return accepted.contains(QFileInfo(path).suffix().toLower());
}

// What the worker thread hands back. Without a duration the waveform is not decoded and stays
// empty.
struct LoadedMusic {
    std::optional<double> duration;
    QList<float> waveform;
};

} // namespace

// Width of the excerpt window within a scrubber of the given width. With 300 px, a 200 s track and
// a 15 s selection it is 300 * 0.075 = 22.5 px. A selection as long as the track or longer fills
// the full width. The floor of 4 keeps the window visible on long tracks: at 3600 s the ratio
// alone would give 1.25 px.
double scrubberWindowWidth(double width, double trackDuration, double selection)
{
    if (trackDuration <= 0)
        return std::max(width, 4.0);
    const double ratio = selection / trackDuration;
    return std::max(ratio < 1 ? width * ratio : width, 4.0);
}

double scrubberWindowOffset(double width, double trackDuration, double selection, double startTime)
{
    const double window = scrubberWindowWidth(width, trackDuration, selection);
    const double longest = trackDuration - selection;
    // Position is the share of the possible start times, not of the track, so the window touches
    // the right edge at the last possible start. For 200 s and 15 s, a start of 92.5 s out of 185
    // gives 0.5, and in 300 px an offset of 277.5 * 0.5 = 138.75. A track no longer than the
    // selection stays at 0.
    const double position = trackDuration > 0 && longest > 0 ? std::min(startTime / longest, 1.0) : 0.0;
    return position * std::max(width - window, 0.0);
}

// Inverse of scrubberWindowOffset for a pointer at x, which becomes the middle of the window. With
// 300 px, 200 s and 15 s, x = 150 gives (150 - 11.25) / 277.5 = 0.5 and so a start of 92.5 s.
// Positions beyond either end are clamped.
double scrubberStartAt(double x, double width, double trackDuration, double selection)
{
    const double window = scrubberWindowWidth(width, trackDuration, selection);
    const double travel = std::max(width - window, 0.0);
    // The divisor of at least 1 avoids dividing by zero when the window fills the whole width; the
    // start is then 0 anyway if the selection covers the track.
    const double fraction = std::clamp((x - window / 2) / std::max(travel, 1.0), 0.0, 1.0);
    return std::max(trackDuration - selection, 0.0) * fraction;
}

AnimatedStoryGeneratorView::AnimatedStoryGeneratorView(QObject *parent)
    : MediaDesigner(parent)
    , m_inputs(std::make_shared<StoryFrameInputs>())
    , m_tempFolder(QDir::tempPath())
{
    // Keeps the shared inputs in step with the canvas: whatever emits canvasChanged, here or in
    // the base class, ends in updateInputs.
    connect(this, &MediaDesigner::canvasChanged, this, &AnimatedStoryGeneratorView::updateInputs);
}

// The export and its video are the exports' own: they stay when the screen goes.
AnimatedStoryGeneratorView::~AnimatedStoryGeneratorView()
{
    // The scheduled stop holds a pointer to this object, so it has to be cancelled before the
    // object goes.
    stopPreview();
}

void AnimatedStoryGeneratorView::setExports(StoryExports *exports)
{
    // Null is ignored, so exports once set are not taken away by a later null.
    if (!exports || exports == m_exports)
        return;
    // Cuts the signals of the previous exports to this screen; otherwise their progress and end
    // would still change its state.
    if (m_exports)
        disconnect(m_exports, nullptr, this, nullptr);
    m_exports = exports;
    Q_EMIT exportsChanged();
    connect(m_exports, &StoryExports::progressChanged, this, [this] {
        setExporting(m_exports->isRunning());
        Q_EMIT exportProgressChanged();
    });
    connect(m_exports, &StoryExports::finishedVideoChanged, this, [this] {
        Q_EMIT finishedVideoChanged();
        Q_EMIT pendingSaveChanged();
    });
    connect(m_exports, &StoryExports::ended, this, &AnimatedStoryGeneratorView::onExportEnded);
    // Comes after the connections to catch up on what happened before them, since an export may
    // already be running or finished.
    followExports();
}

// Takes up what the exports hold: the running export's (or the waiting
// video's) settings, its busy flag and its outcome.
void AnimatedStoryGeneratorView::followExports()
{
    if (const std::shared_ptr<StoryFrameInputs> running = m_exports->inputs()) {
        // The inputs are swapped before setConfig, because setConfig triggers updateInputs, which
        // writes to whatever m_inputs points at.
        m_inputs = running;
        setConfig(running->snapshot().config);
    } else if (m_inputs.use_count() > 1 || !m_inputs) {
        // Reached when the exports hold no inputs. If something else still shares the old object,
        // a fresh one keeps this screen's edits from reaching it.
        m_inputs = std::make_shared<StoryFrameInputs>();
    }
    // Needed although setConfig may have refreshed the inputs already: it returns early when the
    // settings are equal, and a fresh object would then stay unfilled.
    updateInputs();
    setExporting(m_exports->isRunning());
    if (!m_exports->isRunning())
        setStatus(m_exports->outcomeText());
    Q_EMIT exportProgressChanged();
    Q_EMIT finishedVideoChanged();
    Q_EMIT pendingSaveChanged();
}

void AnimatedStoryGeneratorView::changed()
{
    Q_EMIT configChanged();
    Q_EMIT canvasChanged();
}

void AnimatedStoryGeneratorView::updateInputs()
{
    m_inputs->set(frameAt(0));
}

QVariantMap AnimatedStoryGeneratorView::configMap() const
{
    QVariantMap map = configFieldsMap<AnimatedStoryConfig>(m_config, storyFields());
    map.insert(QStringLiteral("presetId"), m_config.preset.id);
    map.insert(QStringLiteral("presetName"), m_config.preset.name);
    return map;
}

namespace {

// The animation style's name in the interface language (its stored value is German).
QString storyStyleName(StoryAnimationStyle style)
{
    switch (style) {
    case StoryAnimationStyle::pulse:
        return localizedString(QStringLiteral("anim_style_pulse"));
    case StoryAnimationStyle::floating:
        return localizedString(QStringLiteral("anim_style_float"));
    case StoryAnimationStyle::intro:
        return localizedString(QStringLiteral("anim_style_intro"));
    }
    // Reached just for a value outside the listed cases. Leaving out a default label lets the
    // compiler warn when a style is added without a name.
    return rawValue(style);
}

} // namespace

QString AnimatedStoryGeneratorView::infoText() const
{
    const QSize size = pixelSize(m_config.format);
    // The duration is cut to whole seconds, so 7.5 shows as 7. The two texts go in through one arg
    // call, so a percent sign with a digit in the preset's name is not taken for a placeholder.
    return localizedString(QStringLiteral("anim_info"))
        .arg(size.width())
        .arg(size.height())
        .arg(qint64(m_config.duration))
        .arg(m_config.preset.name, storyStyleName(m_config.animationStyle));
}

QVariantList AnimatedStoryGeneratorView::styles() const { return labelledChoices<StoryAnimationStyle>(); }
QVariantList AnimatedStoryGeneratorView::effects() const { return labelledChoices<BackgroundEffect>(); }

bool AnimatedStoryGeneratorView::set(const QString &field, const QVariant &value)
{
    // Works on a copy, so a refused field or value leaves the current settings untouched. A value
    // equal to the present one still returns true, but setConfig then emits nothing.
    AnimatedStoryConfig next = m_config;
    if (!setConfigField<AnimatedStoryConfig>(next, storyFields(), field, value))
        return false;
    setConfig(next);
    return true;
}

void AnimatedStoryGeneratorView::selectPreset(int id)
{
    if (const std::optional<SocialPreset> preset = SocialPreset::byId(id)) {
        AnimatedStoryConfig next = m_config;
        next.preset = *preset;
        // Choosing a preset also replaces the background effect with that preset's default, even
        // if another had been picked. An unknown id changes nothing.
        next.backgroundEffect = SocialPreset::defaultBackgroundEffect(id);
        setConfig(next);
    }
}

void AnimatedStoryGeneratorView::setConfig(const AnimatedStoryConfig &config)
{
    // Equal settings stop here, which spares redraws and ends loops between a control and its
    // bound value.
    if (m_config == config)
        return;
    const bool durationChanged = config.duration != m_config.duration;
    m_config = config;
    changed();
    // The excerpt's window width, offset and end time depend on the duration, so the music
    // controls must be read again too.
    if (durationChanged)
        Q_EMIT musicChanged();
}

AnimatedStoryCanvasView AnimatedStoryGeneratorView::frameAt(double progress) const
{
    return {designedEvent(), fallbackDjName(), qrImage(), bannerImage(), m_config, progress};
}

QSizeF AnimatedStoryGeneratorView::canvasSize() const
{
    return QSizeF(pixelSize(m_config.format));
}

void AnimatedStoryGeneratorView::paintCanvas(QPainter &painter, const QSizeF &size, double progress) const
{
    frameAt(progress).paint(painter, size);
}

QString AnimatedStoryGeneratorView::proposedFileName() const
{
    // Without an event's name, the preset's stands in its place.
    const std::optional<SavedEvent> event = designedEvent();
    // The stem is tested rather than the raw name, so an event name that leaves no usable stem
    // also falls through to the preset's name.
    if (event && !platform::fileNameStem(event->eventName).isEmpty())
        return ui::proposedSaveName(ui::SavedThing::story, event->eventName, ui::startDay(eventStartText(event)));
    return ui::proposedSaveName(ui::SavedThing::story, m_config.preset.name);
}

double AnimatedStoryGeneratorView::previewProgress(double wallClockSeconds) const
{
    if (m_config.duration <= 0)
        return 0;
    // Loops the animation: at a duration of 15 s, a clock of 40 s gives 40 / 15 = 2.67 and so a
    // progress of about 0.67. The check above keeps a zero duration out of the division.
    return std::fmod(wallClockSeconds / m_config.duration, 1.0);
}

StoryExports *AnimatedStoryGeneratorView::exportsForAction()
{
    return ui::handedIn(m_exports.data(), this, "exports", [this](const QString &text) { setStatus(text); });
}

void AnimatedStoryGeneratorView::exportVideo()
{
    if (!exportsForAction() || m_exports->isRunning())
        return;
    setStatus(QString());
    updateInputs();
    std::optional<StoryMusic> music;
    // Music goes along only with a path and a positive track length; otherwise the optional stays
    // empty and the export starts without it.
    if (!m_musicPath.isEmpty() && m_trackDuration > 0)
        music = StoryMusic {m_musicPath, excerptStart(m_startTime, m_trackDuration, m_config.duration)};
    m_exports->start(m_inputs, m_config.format, m_config.frameCount(), m_tempFolder, music);
    setExporting(true);
}

// Passes the request on and leaves status and busy flag alone; those follow from the signals
// connected in setExports.
void AnimatedStoryGeneratorView::cancelVideoExport()
{
    if (m_exports)
        m_exports->cancel();
}

// Status and busy flag are set before exportEnded goes out, so its listeners find the final state.
void AnimatedStoryGeneratorView::onExportEnded()
{
    setStatus(m_exports->outcomeText());
    setExporting(false);
    Q_EMIT exportEnded();
}

// Moves the finished video to the chosen place. Each failing step returns false with the video
// still held by the exports, so saving can be tried again; ownership is given up once the move has
// succeeded.
bool AnimatedStoryGeneratorView::saveVideoTo(const QUrl &file)
{
    const QString finished = finishedVideoPath();
    if (finished.isEmpty())
        return false;
    const ui::SaveTarget target = ui::resolveSaveTarget(file, QUrl(), QStringLiteral("mp4"), proposedFileName());
    if (!target.ok()) {
        setSaveFailure(target.error);
        return false;
    }
    QString error;
    if (!ui::prepareSaveFolder(target.path, &error)) {
        setSaveFailure(error);
        return false;
    }
    if (!moveFileIntoPlace(finished, target.path, &error)) {
        // The video stays ready for another place.
        const QString reason = ui::saveFailureReason(target.path, error, QFileInfo(finished).size());
        setStatus(localizedString(QStringLiteral("anim_save_failed")).arg(target.path, reason));
        return false;
    }
    m_exports->releaseVideo();
    // Without this, followExports would show the old outcome text again on the next screen that
    // takes up these exports.
    m_exports->clearOutcome();
    setStatus(QString());
    showConfirmation(ui::savedWhereText(target.path));
    return true;
}

void AnimatedStoryGeneratorView::discardPendingSave()
{
    MediaDesigner::discardPendingSave();
    if (m_exports)
        m_exports->discardVideo();
}

bool AnimatedStoryGeneratorView::takeSaveOffer()
{
    // The order matters: without a finished video the exports are not asked, so no offer is used
    // up.
    return hasFinishedVideo() && m_exports->takeSaveOffer();
}

bool AnimatedStoryGeneratorView::setMusicFile(const QUrl &file)
{
    if (!file.isLocalFile() || !storyMusicExtension(file.toLocalFile()))
        return false;
    stopPreview();
    m_musicPath = file.toLocalFile();
    // Marks this choice as the newest. A later choice or removeMusic raises the counter, and the
    // result of this read is then dropped.
    const quint64 generation = ++m_musicGeneration;
    Q_EMIT musicChanged();
    auto *watcher = new QFutureWatcher<LoadedMusic>(this);
    // Connected before setFuture, so a read that ends at once is not missed. The watcher is a
    // child of this object, so the handler cannot run after the screen is gone.
    connect(watcher, &QFutureWatcher<LoadedMusic>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_musicGeneration)
            return; // another file was chosen meanwhile
        const LoadedMusic loaded = watcher->result();
        // A file whose length is unknown stays chosen, but the excerpt controls stay hidden.
        if (!loaded.duration)
            return;
        m_trackDuration = *loaded.duration;
        m_startTime = 0;
        m_waveform = loaded.waveform;
        Q_EMIT musicChanged();
    });
    // The worker gets its own copy of the path and no pointer to this object, whose members may
    // change or vanish while it reads.
    const QString path = m_musicPath;
    watcher->setFuture(QtConcurrent::run([path] {
        LoadedMusic loaded;
        loaded.duration = mediaDuration(path);
        if (loaded.duration)
            loaded.waveform = decodeWaveform(path);
        return loaded;
    }));
    return true;
}

void AnimatedStoryGeneratorView::removeMusic()
{
    stopPreview();
    // Makes a read still under way stale, so it cannot bring back the length and waveform of the
    // removed file.
    ++m_musicGeneration;
    m_musicPath.clear();
    m_trackDuration = 0;
    m_startTime = 0;
    m_waveform.clear();
    Q_EMIT musicChanged();
}

QString AnimatedStoryGeneratorView::musicName() const
{
    return QFileInfo(m_musicPath).fileName();
}

void AnimatedStoryGeneratorView::setMusicStartTime(double seconds)
{
    // The latest start leaves room for a full excerpt: 185 s for a 200 s track and 15 s. The inner
    // max keeps the upper bound from falling below 0 for shorter tracks, which std::clamp does not
    // allow.
    const double start = std::clamp(seconds, 0.0, std::max(m_trackDuration - m_config.duration, 0.0));
    if (start == m_startTime)
        return;
    m_startTime = start;
    Q_EMIT musicChanged();
}

QString AnimatedStoryGeneratorView::musicStartText() const
{
    return formatTime(m_startTime);
}

QString AnimatedStoryGeneratorView::musicEndText() const
{
    // Capped at the track's end: a 10 s track with a 15 s duration shows 10 s as the end.
    return formatTime(std::min(m_startTime + m_config.duration, m_trackDuration));
}

void AnimatedStoryGeneratorView::scrubTo(double x, double width)
{
    setMusicStartTime(scrubberStartAt(x, width, m_trackDuration, m_config.duration));
}

double AnimatedStoryGeneratorView::scrubberWindowWidth(double width) const
{
    // The namespace is spelled out because the member of the same name hides the free function.
    return media::scrubberWindowWidth(width, m_trackDuration, m_config.duration);
}

double AnimatedStoryGeneratorView::scrubberWindowOffset(double width) const
{
    return media::scrubberWindowOffset(width, m_trackDuration, m_config.duration, m_startTime);
}

void AnimatedStoryGeneratorView::togglePreview()
{
    if (m_playingPreview) {
        stopPreview();
        return;
    }
    if (m_musicPath.isEmpty())
        return;
    // The playing flag is set after this succeeds, so a failed start leaves nothing to stop and
    // the next press tries again.
    if (!previewPlayer().play(m_musicPath, std::max(m_startTime, 0.0), m_config.duration)) {
        setStatus(localizedString(QStringLiteral("anim_preview_unavailable")));
        return;
    }
    m_playingPreview = true;
    // Ties the timed stop to this preview, so a late callback from an earlier one cannot end a
    // newer one.
    const quint64 number = ++m_previewNumber;
    const auto length = std::chrono::milliseconds(qint64(std::llround(std::max(m_config.duration, 0.0) * 1000)));
    m_previewTimer = scheduler().schedule(length, [this, number] {
        if (number == m_previewNumber)
            stopPreview();
    });
    Q_EMIT previewChanged();
}

void AnimatedStoryGeneratorView::stopPreview()
{
    // Lets callers stop without checking first, and keeps the destructor from creating a player
    // just to stop it.
    if (!m_playingPreview)
        return;
    previewPlayer().stop();
    m_playingPreview = false;
    ++m_previewNumber;
    scheduler().cancel(std::exchange(m_previewTimer, 0));
    Q_EMIT previewChanged();
}

// A player that was handed in takes precedence; otherwise an own one is created on first use and
// kept for later previews.
StoryPreviewPlayer &AnimatedStoryGeneratorView::previewPlayer()
{
    if (m_previewPlayer)
        return *m_previewPlayer;
    if (!m_ownPreviewPlayer)
        m_ownPreviewPlayer = std::make_unique<AudioSinkPreviewPlayer>();
    return *m_ownPreviewPlayer;
}

} // namespace jukora::media

#include "moc_AnimatedStoryGeneratorView.cpp"
