#pragma once

// Small audio files made at run time, tagged as taggers tag them: an MP3 of
// silent MPEG-1 Layer III frames (32 kbit/s, 44.1 kHz, mono) with an ID3v2
// tag, a FLAC file (stream info, no frames) with a Vorbis comment, and a WAV
// file (8 kHz, 8 bit, mono) with an ID3v2 chunk. The tempo and key go into
// the frames and fields other programs write ("TBPM"/"TKEY", "BPM"/
// "INITIALKEY"), not through TagLib's property names, so a reader that looks
// in the wrong place is caught.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace jukora::test {

struct FixtureTags {
    QString title;
    QString artist;
    QString bpm; // as the tag holds it: "128", "127.5"
    QString key;
    QString genre = QString();
};

inline TagLib::String tagText(const QString &text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline void addId3Tags(TagLib::ID3v2::Tag &tag, const FixtureTags &tags)
{
    if (!tags.title.isEmpty())
        tag.setTitle(tagText(tags.title));
    if (!tags.artist.isEmpty())
        tag.setArtist(tagText(tags.artist));
    auto addText = [&tag](const char *id, const QString &value) {
        if (value.isEmpty())
            return;
        auto *frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
        frame->setText(tagText(value));
        tag.addFrame(frame);
    };
    addText("TBPM", tags.bpm);
    addText("TKEY", tags.key);
    if (!tags.genre.isEmpty())
        tag.setGenre(tagText(tags.genre));
}

// Silent frames for about `seconds`; 104 bytes a frame at 32 kbit/s.
inline QByteArray silentMp3Frames(int seconds)
{
    const int frames = seconds * 32000 / 8 / 104 + 1;
    QByteArray frame(104, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB); // MPEG-1, Layer III, no CRC
    frame[2] = char(0x10); // 32 kbit/s, 44.1 kHz, no padding
    frame[3] = char(0xC0); // mono
    return frame.repeated(frames);
}

inline bool writeTaggedMp3(const QString &path, int seconds, const FixtureTags &tags)
{
    if (!writeBytes(path, silentMp3Frames(seconds)))
        return false;
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    if (!file.isValid())
        return false;
    addId3Tags(*file.ID3v2Tag(true), tags);
    return file.save();
}

inline bool writeTaggedFlac(const QString &path, int seconds, const FixtureTags &tags)
{
    QByteArray bytes("fLaC");
    bytes += char(0x80); // the last (and only) metadata block: stream info
    bytes += QByteArray::fromHex("000022");
    QByteArray info = QByteArray::fromHex("10001000000000000000"); // block sizes 4096, frame sizes unknown
    const quint64 samples = quint64(seconds) * 44100;
    // 20 bits rate, 3 bits channels - 1, 5 bits bits per sample - 1, 36 bits samples.
    const quint64 packed = (quint64(44100) << 44) | (quint64(0) << 41) | (quint64(15) << 36) | samples;
    for (int shift = 56; shift >= 0; shift -= 8)
        info += char((packed >> shift) & 0xFF);
    info += QByteArray(16, '\0'); // MD5 unknown
    bytes += info;
    if (!writeBytes(path, bytes))
        return false;
    TagLib::FLAC::File file(QFile::encodeName(path).constData(), false);
    if (!file.isValid())
        return false;
    TagLib::Ogg::XiphComment *comment = file.xiphComment(true);
    if (!tags.title.isEmpty())
        comment->setTitle(tagText(tags.title));
    if (!tags.artist.isEmpty())
        comment->setArtist(tagText(tags.artist));
    if (!tags.bpm.isEmpty())
        comment->addField("BPM", tagText(tags.bpm));
    if (!tags.key.isEmpty())
        comment->addField("INITIALKEY", tagText(tags.key));
    if (!tags.genre.isEmpty())
        comment->setGenre(tagText(tags.genre));
    return file.save();
}

inline bool writeTaggedWav(const QString &path, int seconds, const FixtureTags &tags)
{
    const quint32 dataSize = quint32(seconds) * 8000;
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (8 * i)) & 0xFF);
        return b;
    };
    QByteArray bytes("RIFF");
    bytes += le32(36 + dataSize);
    bytes += "WAVEfmt ";
    bytes += le32(16);
    bytes += QByteArray::fromHex("01000100401F0000401F000001000800"); // PCM, mono, 8000 Hz, 8 bit
    bytes += "data";
    bytes += le32(dataSize);
    bytes += QByteArray(int(dataSize), char(0x80));
    if (!writeBytes(path, bytes))
        return false;
    TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData(), false);
    if (!file.isValid())
        return false;
    addId3Tags(*file.ID3v2Tag(), tags);
    return file.save();
}

} // namespace jukora::test
