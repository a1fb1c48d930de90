#include "QRCodeImage.h"

#include <QBuffer>
#include <QSaveFile>

#include <qrencode.h>

#include <memory>

namespace jukora::platform {

QImage makeQRCodeImage(const QString &text, int pixelsPerModule, int quietZoneModules)
{
    if (text.isEmpty() || pixelsPerModule < 1 || quietZoneModules < 0)
        return {};
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return {};
    const int modules = code->width;
    const int side = (modules + 2 * quietZoneModules) * pixelsPerModule;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (!(code->data[y * modules + x] & 1))
                continue;
            const int left = (x + quietZoneModules) * pixelsPerModule;
            const int top = (y + quietZoneModules) * pixelsPerModule;
            for (int row = top; row < top + pixelsPerModule; ++row)
                std::fill_n(image.scanLine(row) + left, pixelsPerModule, uchar(0));
        }
    }
    return image;
}

QString pngDataUrl(const QImage &image)
{
    if (image.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray png;
    if (image.isNull())
        return png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        png.clear();
    return png;
}

bool savePngAtomically(const QImage &image, const QString &path, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (image.isNull())
        return fail(QStringLiteral("no image"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return fail(QStringLiteral("PNG encoding failed"));
    return saveBytesAtomically(png, path, error);
}

bool saveBytesAtomically(const QByteArray &bytes, const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace jukora::platform
