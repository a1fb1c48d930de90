#pragma once

#include <QImage>
#include <QString>

namespace jukora::platform {

// A QR code of the text's UTF-8 bytes at error correction level M, black on
// white, `pixelsPerModule` pixels per module and a quiet zone of
// `quietZoneModules` modules on every side. A null image when the text cannot
// be encoded (empty, or too long for a QR code).
QImage makeQRCodeImage(const QString &text, int pixelsPerModule = 10, int quietZoneModules = 4);

// The image as a "data:image/png;base64,…" address, for QML images; empty for
// a null image.
QString pngDataUrl(const QImage &image);

// The image encoded as PNG; empty for a null image or a failed encoding.
QByteArray pngBytes(const QImage &image);

// Writes the image as PNG through a temporary file that replaces `path` only
// when everything was written. False with a reason in `error` otherwise.
bool savePngAtomically(const QImage &image, const QString &path, QString *error = nullptr);

// Writes the bytes through a temporary file that replaces `path` only when
// everything was written, so a failure leaves no partial file. False with a
// reason in `error` otherwise.
bool saveBytesAtomically(const QByteArray &bytes, const QString &path, QString *error = nullptr);

} // namespace jukora::platform
