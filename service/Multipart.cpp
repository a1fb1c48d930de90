/*
 * Splits an in-memory form upload into its parts and finds a part by name. The boundary is taken
 * from the content type header, then a cursor walks the body from delimiter to delimiter, filling
 * one Part per step. Broken framing ends in an HttpError, so the caller gets the complete list or
 * an exception, not a partial result.
 */
#include "Multipart.h"

#include "HttpError.h"

namespace Multipart {

namespace {

// Returns the text between the quotes after key=". A missing key and a missing closing quote both
// give an empty array, so the caller cannot tell them from an empty value.
QByteArray dispositionValue(const QByteArray &header, const QByteArray &key)
{
    const QByteArray needle = key + "=\"";
    const int start = header.indexOf(needle);
    if (start < 0)
        return {};
    const int from = start + needle.size();
    const int end = header.indexOf('"', from);
    return end < 0 ? QByteArray() : header.mid(from, end - from);
}

} // namespace

QList<Part> parse(const QByteArray &contentTypeHeader, const QByteArray &body)
{
    if (!contentTypeHeader.toLower().startsWith("multipart/form-data"))
        throw HttpError(415, QStringLiteral("expected multipart/form-data"));
    const int b = contentTypeHeader.indexOf("boundary=");
    if (b < 0)
        throw HttpError(400, QStringLiteral("multipart body without boundary"));
    QByteArray boundary = contentTypeHeader.mid(b + 9);
    const int semicolon = boundary.indexOf(';');
    if (semicolon >= 0)
        boundary = boundary.left(semicolon);
    boundary = boundary.trimmed();
    // The size check keeps a lone quote character, which both starts and ends with a quote, from
    // being taken for a pair.
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    if (boundary.isEmpty() || boundary.size() > 200)
        throw HttpError(400, QStringLiteral("invalid multipart boundary"));

    const QByteArray delimiter = "--" + boundary;
    QList<Part> parts;
    int pos = body.indexOf(delimiter);
    if (pos < 0)
        throw HttpError(400, QStringLiteral("multipart body does not start with its boundary"));
    // At the top of each round pos stands on the first dash of a delimiter. What follows the
    // delimiter decides: two dashes end the body, a line break opens another part.
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            throw HttpError(400, QStringLiteral("malformed multipart delimiter"));
        pos += 2;
        const int headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            throw HttpError(400, QStringLiteral("multipart part without headers end"));
        const QList<QByteArray> headerLines = body.mid(pos, headEnd - pos).split('\n');
        Part part;
        // Splitting at the line feed leaves a carriage return on the line, which trimmed()
        // removes.
        for (QByteArray line : headerLines) {
            line = line.trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = QString::fromUtf8(dispositionValue(value, "name"));
                part.filename = QString::fromUtf8(dispositionValue(value, "filename"));
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const int dataStart = headEnd + 4;
        // The line break before a delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the data. Adding 2 to next below steps over that break
        // and restores the loop's starting position.
        const int next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            throw HttpError(400, QStringLiteral("multipart part is not closed"));
        part.data = body.mid(dataStart, next - dataStart);
        parts.append(part);
        pos = next + 2;
        // Checked after the append: 20 parts pass, the 21st throws.
        if (parts.size() > 20)
            throw HttpError(400, QStringLiteral("too many multipart parts"));
    }
    return parts;
}

// The pointer refers into the caller's list and is valid only while that list lives unchanged. The
// first of several equal names wins; nullptr means none matched.
const Part *find(const QList<Part> &parts, const QString &name)
{
    for (const Part &p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

} // namespace Multipart
