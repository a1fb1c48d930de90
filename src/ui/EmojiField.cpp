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
    emit emojiChanged();
    emit changeReported();
}

void EmojiField::setShowPicker(bool value)
{
    if (m_showPicker == value)
        return;
    m_showPicker = value;
    emit showPickerChanged();
}

void EmojiField::pick(const QString &entry)
{
    setEmoji(entry);
    setShowPicker(false);
    emit changeReported();
}

} // namespace jukora::ui

#include "moc_EmojiField.cpp"
