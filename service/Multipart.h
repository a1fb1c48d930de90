#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Reads a multipart/form-data body held in memory. Throws HttpError 400
// when the body does not follow the boundary it announces.
namespace Multipart {

struct Part
{
    QString name;
    QString filename;
    QByteArray contentType;
    QByteArray data;
};

QList<Part> parse(const QByteArray &contentTypeHeader, const QByteArray &body);
const Part *find(const QList<Part> &parts, const QString &name);

} // namespace Multipart
