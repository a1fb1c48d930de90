/*
 * Reads and writes the chat text size directly in the preferences, with no cached copy, and
 * signals real changes.
 */
#include "MessageFontSize.h"

#include "platform/PreferencesStore.h"

namespace jukora::messages {

MessageFontSize &MessageFontSize::instance()
{
    static MessageFontSize size;
    return size;
}

double MessageFontSize::value() const
{
    return platform::PreferencesStore::standard().number(QString::fromLatin1(kKey)).value_or(kDefault);
}

void MessageFontSize::setValue(double points)
{
    // Setting 14 while nothing is stored equals the default, so nothing is written.
    if (points == value())
        return;
    platform::PreferencesStore::standard().setNumber(QString::fromLatin1(kKey), points);
    Q_EMIT changed();
}

} // namespace jukora::messages

#include "moc_MessageFontSize.cpp"
