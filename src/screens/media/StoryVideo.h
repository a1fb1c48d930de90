#pragma once

// The story video's file work on FFmpeg's libraries: writing frames as H.264
// into an MP4, laying a music excerpt under a finished video, reading a music
// file's length and waveform. Every call checks every return code and reports
// a failure as text; nothing here touches the screen.

#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace jukora::media {

// H.264 in MP4 at 30 frames per second, 8 Mbit/s on average, BT.709 YUV 4:2:0.
class StoryVideoWriter {
public:
    static constexpr int kFrameRate = 30;
    static constexpr qint64 kBitRate = 8'000'000;

    StoryVideoWriter();
    ~StoryVideoWriter();
    StoryVideoWriter(const StoryVideoWriter &) = delete;
    StoryVideoWriter &operator=(const StoryVideoWriter &) = delete;

    bool open(const QString &path, int width, int height, QString *error);
    // Converts one BGRA frame (QImage's 32-bit format) and hands it to the
    // encoder with the presentation time `index` / 30 s.
    bool writeFrame(const QImage &frame, qint64 index, QString *error);
    // Flushes the encoder and closes the file.
    bool finish(QString *error);

    // For the benchmark: time spent converting and encoding, in milliseconds.
    double conversionMs() const;
    double encodingMs() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The music excerpt's start: `start` held within 0…max(0, track − duration).
double excerptStart(double start, double trackDuration, double storyDuration);

// Copies the video's H.264 packets unchanged and adds the music from
// `startSeconds`, decoded and resampled to 48 kHz stereo and encoded as AAC,
// cut at the video's length (a shorter track gives the audio there is).
bool mixStoryAudio(const QString &videoPath, const QString &musicPath, double startSeconds, const QString &outputPath,
                   QString *error);

// The length of a media file in seconds; nothing when it is unknown, not
// finite or not positive, or the file does not open.
std::optional<double> mediaDuration(const QString &path);

// All magnitudes |s| / 32768 of the file's first audio track decoded to
// 16-bit mono at 11,025 Hz; empty when the file has no readable audio.
QList<float> decodeMagnitudes(const QString &path);

// Folds magnitudes into `buckets` peaks scaled so that the loudest is 1:
// bucket size max(n / buckets, 1); what lies beyond buckets × size is left out.
QList<float> waveformBuckets(const QList<float> &magnitudes, int buckets = 150);

// "m:ss": whole seconds, negatives as 0, minutes unbounded.
QString formatTime(double seconds);

// Moves `source` over `target`: first to a temporary name beside the target
// (copying when the two lie on different file systems), then renamed over it,
// so a failure leaves an existing target untouched. The source is removed
// after a successful move.
bool moveFileIntoPlace(const QString &source, const QString &target, QString *error);

} // namespace jukora::media
