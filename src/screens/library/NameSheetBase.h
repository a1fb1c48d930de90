#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace jukora::library {

// The name field of a sheet: its confirm button is on while the name holds
// more than spaces and tabs (line breaks count as content). The name is left
// as typed; whoever confirms trims it.
class NameSheetBase : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY nameChanged)

public:
    using QObject::QObject;

    QString name() const { return m_name; }
    void setName(const QString &name);
    bool canConfirm() const;

Q_SIGNALS:
    void nameChanged();

private:
    QString m_name;
};

} // namespace jukora::library
