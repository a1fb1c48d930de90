#include "CrateScan.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace jukora::djsoftware {

namespace {

bool isCrateControlOrFormat(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

} // namespace

std::optional<QString> decodeCrateText(const char *data, qsizetype n)
{
    if (n % 2 != 0)
        return std::nullopt;
    QString text(n / 2, Qt::Uninitialized);
    qFromBigEndian<quint16>(data, n / 2, reinterpret_cast<quint16 *>(text.data()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return std::nullopt;
            ++i;
        } else if (c.isLowSurrogate()) {
            return std::nullopt;
        }
    }
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isCrateControlOrFormat(text.at(begin)))
        ++begin;
    while (end > begin && isCrateControlOrFormat(text.at(end - 1)))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

QStringList scanCratePaths(const QByteArray &bytes)
{
    QStringList paths;
    const qint64 size = bytes.size();
    const char *data = bytes.constData();
    qint64 p = 0;
    while (p < size - 8) {
        if (std::memcmp(data + p, "ptrk", 4) != 0) {
            ++p;
            continue;
        }
        const qint64 length = qFromBigEndian<quint32>(data + p + 4);
        if (length == 0 || p + 8 + length > size) {
            ++p;
            continue;
        }
        if (std::optional<QString> path = decodeCrateText(data + p + 8, length))
            paths.append(std::move(*path));
        p += 8 + length;
    }
    return paths;
}

std::optional<QStringList> readCratePaths(const QString &cratePath)
{
    QFile file(cratePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return scanCratePaths(file.readAll());
}

} // namespace jukora::djsoftware
