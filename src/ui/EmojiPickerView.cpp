/*
 * Offers a fixed emoji list and remembers the selected entry; select() stores the entry first,
 * then announces the pick.
 */
#include "EmojiPickerView.h"

namespace jukora::ui {

EmojiPickerView::EmojiPickerView(QObject *parent)
    : QObject(parent)
{
}

// The text is split once, on the first call; later calls return a reference to the same list.
const QStringList &EmojiPickerView::allEmojis()
{
    // Ten rows of eight. Four entries carry the emoji variation selector.
    static const QStringList emojis = QStringLiteral(
        "🎉 🎁 🎊 🎰 🎯 🎮 🎲 🏆 🥇 \U0001F396\uFE0F 🍹 🍺 🍻 🥂 🍾 🎂 🎈 🪩 🕺 💃 🎵 🎶 🎸 🎹 🎺 🎻 🥁 🎤 🎧 🎼 "
        "🌟 ⭐ ✨ 💫 🔥 💎 👑 🦁 🐯 🦊 🍀 🌈 🌙 \u2600\uFE0F ⚡ 🌊 \U0001F3D6\uFE0F 🎡 🎢 🎠 🚀 🛸 🌍 🪐 🌠 🎆 🎇 🧨 🪅 🎭 "
        "😎 🤩 🥳 😍 🤑 😜 🤪 🥹 🫶 \u2764\uFE0F 💜 💙 💚 🧡 💛 🖤 🤍 💗 💝 💞")
                                          .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return emojis;
}

void EmojiPickerView::setSelectedEmoji(const QString &value)
{
    if (m_selected == value)
        return;
    m_selected = value;
    Q_EMIT selectedEmojiChanged();
}

void EmojiPickerView::select(const QString &entry)
{
    setSelectedEmoji(entry);
    // Fires for a repeated choice too, where selectedEmojiChanged stays silent.
    Q_EMIT picked(entry);
}

} // namespace jukora::ui

#include "moc_EmojiPickerView.cpp"
