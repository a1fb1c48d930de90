/*
 * Both setters ignore an equal value, which ends the echo of a two-way binding.
 */
#include "EmojiField.h"

namespace jukora::ui {

EmojiField::EmojiField(QObject *parent)
    : QObject(parent)
{
}

void EmojiField::setEmoji(const QString &value)
{
    if (m_emoji == value)
        return;
    m_emoji = value;
    Q_EMIT emojiChanged();
    Q_EMIT changeReported();
}

void EmojiField::setShowPicker(bool value)
{
    if (m_showPicker == value)
        return;
    m_showPicker = value;
    Q_EMIT showPickerChanged();
}

void EmojiField::pick(const QString &entry)
{
    setEmoji(entry);
    setShowPicker(false);
    // Picking the current emoji again still reports once; a different one reports twice, first
    // through setEmoji().
    Q_EMIT changeReported();
}

} // namespace jukora::ui

#include "moc_EmojiField.cpp"
