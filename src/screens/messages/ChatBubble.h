/*
 * Offers the shared message font size to QML as a read-only property; nothing is stored here, so a
 * read takes the value of that moment.
 */
#pragma once

#include "MessageFontSize.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace jukora::messages {

// One chat entry's text size.
class ChatBubble : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ChatBubbleModel)
    Q_PROPERTY(double messageFontSize READ messageFontSize NOTIFY messageFontSizeChanged)
public:
    explicit ChatBubble(QObject *parent = nullptr);
    double messageFontSize() const { return MessageFontSize::instance().value(); }
Q_SIGNALS:
    void messageFontSizeChanged();
};

} // namespace jukora::messages
