/*
 * Passes the shared message font size's change signal on as the bubble's own.
 */
#include "ChatBubble.h"

namespace jukora::messages {

ChatBubble::ChatBubble(QObject *parent)
    : QObject(parent)
{
    connect(&MessageFontSize::instance(), &MessageFontSize::changed, this, &ChatBubble::messageFontSizeChanged);
}

} // namespace jukora::messages

#include "moc_ChatBubble.cpp"
