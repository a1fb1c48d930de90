/*
 * Turns four counts into the list QML shows: a changed count emits valuesChanged, on which
 * bindings read `cards` again and the list is built anew.
 */
#include "StatsCardsView.h"

namespace jukora::console {

QVariantList StatsCardsView::cards() const
{
    const auto card = [](const char *title, qint64 value, const char *icon, const char *color) {
        // The value becomes plain decimal digits without group separators: 1234 gives "1234".
        return QVariantMap {{QStringLiteral("titleKey"), QString::fromLatin1(title)},
                            {QStringLiteral("value"), QString::number(value)},
                            {QStringLiteral("icon"), QString::fromLatin1(icon)},
                            {QStringLiteral("color"), QString::fromLatin1(color)}};
    };
    return {card("status_pending", m_pending, "clock", "orange"),
            card("status_confirmed", m_confirmed, "checkmark.circle", "green"),
            card("status_played", m_played, "play.circle", "blue"),
            card("stats_guests", m_guests, "person.2", "purple")};
}

} // namespace jukora::console

#include "moc_StatsCardsView.cpp"
