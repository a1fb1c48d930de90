/*
 * Stores the screen's emoji string and emits emojiChanged only when a set brings a value that
 * differs.
 */
#include "ExampleScreenView.h"

namespace jukora::examplescreen {

ExampleScreenView::ExampleScreenView(QObject *parent)
    : QObject(parent)
{
}

void ExampleScreenView::setEmoji(const QString &value)
{
    if (m_emoji == value)
        return;
    m_emoji = value;
    Q_EMIT emojiChanged();
}

} // namespace jukora::examplescreen

#include "moc_ExampleScreenView.cpp"
