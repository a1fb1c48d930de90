#pragma once

// Small analysis files written at test time, laid out as rekordbox writes
// them: "PMAI", a 28-byte file header, then tagged sections.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

#include <initializer_list>

namespace jukora::cdjlink::test {

inline QByteArray be32(quint32 value)
{
    char b[4];
    qToBigEndian(value, b);
    return QByteArray(b, 4);
}

inline QByteArray be16(quint16 value)
{
    char b[2];
    qToBigEndian(value, b);
    return QByteArray(b, 2);
}

// A section: tag, header length, total length, the rest of the header, the body.
inline QByteArray anlzSection(const char *tag, const QByteArray &headerRest, const QByteArray &body)
{
    const quint32 header = quint32(12 + headerRest.size());
    return QByteArray(tag, 4) + be32(header) + be32(header + quint32(body.size())) + headerRest + body;
}

inline QByteArray anlzFile(std::initializer_list<QByteArray> sections)
{
    QByteArray body;
    for (const QByteArray &section : sections)
        body += section;
    return QByteArray("PMAI") + be32(28) + be32(28 + quint32(body.size())) + QByteArray(16, '\0') + body;
}

// Preview ("PWAV") and tiny preview ("PWV2"): a count, then one byte per column.
inline QByteArray previewSection(const char *tag, const QByteArray &columns, quint32 count)
{
    return anlzSection(tag, be32(count) + be32(0x10000), columns);
}
inline QByteArray previewSection(const char *tag, const QByteArray &columns)
{
    return previewSection(tag, columns, quint32(columns.size()));
}

// Detailed waveform ("PWV3"): entry size, entry count, then the entries.
inline QByteArray scrollSection(const QByteArray &entries)
{
    return anlzSection("PWV3", be32(1) + be32(quint32(entries.size())) + be32(0x960000), entries);
}

struct FixtureBeat {
    quint16 beat;
    quint16 tempo;
    quint32 timeMs;
};

inline QByteArray beatGridSection(const QList<FixtureBeat> &beats, std::optional<quint32> count = std::nullopt)
{
    QByteArray body;
    for (const FixtureBeat &b : beats)
        body += be16(b.beat) + be16(b.tempo) + be32(b.timeMs);
    return anlzSection("PQTZ", be32(0) + be32(0x80000) + be32(count.value_or(quint32(beats.size()))), body);
}

struct FixtureCue {
    quint32 hotCue;
    quint8 type;
    quint32 timeMs;
    quint32 loopMs;
    quint8 colorId;
    QString comment;
    quint8 colorCode;
    quint8 red, green, blue;
};

// One "PCP2" entry: fixed part, UTF-16BE comment with terminator, colour code and RGB, padding.
inline QByteArray cueEntrySection(const FixtureCue &cue)
{
    QByteArray comment;
    if (!cue.comment.isEmpty()) {
        for (const QChar c : cue.comment)
            comment += be16(c.unicode());
        comment += be16(0);
    }
    QByteArray tail = QByteArray(1, char(cue.colorCode)) + char(cue.red) + char(cue.green) + char(cue.blue);
    tail += QByteArray(8, '\0');
    const quint32 length = quint32(44 + comment.size() + tail.size());
    return QByteArray("PCP2") + be32(16) + be32(length) + be32(cue.hotCue) + char(cue.type) + QByteArray(3, '\0')
           + be32(cue.timeMs) + be32(cue.loopMs) + char(cue.colorId) + QByteArray(7, '\0') + be16(0) + be16(0)
           + be32(quint32(comment.size())) + comment + tail;
}

inline QByteArray cueListSection(quint32 listType, const QList<FixtureCue> &cues,
                                 std::optional<quint16> count = std::nullopt)
{
    QByteArray body;
    for (const FixtureCue &cue : cues)
        body += cueEntrySection(cue);
    return anlzSection("PCO2", be32(listType) + be16(count.value_or(quint16(cues.size()))) + be16(0), body);
}

inline bool writeFixture(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace jukora::cdjlink::test
