#pragma once

// The listening preview of the story's music: the excerpt played aloud so
// the DJ hears what lies under the video. The screen starts and stops it;
// the sound output behind it is an interface so tests can play silently.

#include <QBuffer>
#include <QObject>
#include <QString>

#include <memory>

class QAudioSink;

namespace jukora::media {

class StoryPreviewPlayer {
public:
    virtual ~StoryPreviewPlayer() = default;

    // Plays `path` from `startSeconds` for at most `seconds`, ending whatever
    // played before. False when there is no sound output to play on.
    virtual bool play(const QString &path, double startSeconds, double seconds) = 0;
    virtual void stop() = 0;
};

// The default sound output through QAudioSink. The excerpt is read by the
// same decoder as the mix, on a worker, and played once it is ready; a stop
// or a newer play before then drops it.
class AudioSinkPreviewPlayer final : public QObject, public StoryPreviewPlayer {
    Q_OBJECT

public:
    explicit AudioSinkPreviewPlayer(QObject *parent = nullptr);
    ~AudioSinkPreviewPlayer() override;

    bool play(const QString &path, double startSeconds, double seconds) override;
    void stop() override;

private:
    void startSink(const QByteArray &pcm);

    quint64 m_generation = 0;
    std::unique_ptr<QAudioSink> m_sink;
    QBuffer m_buffer;
};

} // namespace jukora::media
