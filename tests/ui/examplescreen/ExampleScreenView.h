#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace jukora::examplescreen {

// The view class of a small screen: its state and actions; the layout binds to it.
class ExampleScreenView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ExampleScreenViewModel)
    Q_PROPERTY(QString emoji READ emoji WRITE setEmoji NOTIFY emojiChanged)

public:
    explicit ExampleScreenView(QObject *parent = nullptr);

    QString emoji() const { return m_emoji; }
    void setEmoji(const QString &value);

Q_SIGNALS:
    void emojiChanged();

private:
    QString m_emoji = QStringLiteral("🎉");
};

} // namespace jukora::examplescreen
