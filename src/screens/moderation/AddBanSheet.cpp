/*
 * Keeps the form for banning a device and turns it into one call on the owning moderation screen.
 * The setters store a value and emit only on a real change; text is kept as typed and trimmed when
 * it is checked or sent. submitBan() passes the request on, and the owner answers through
 * setCreating(), setError() and finished().
 */
#include "AddBanSheet.h"

#include "ModerationView.h"

#include "messages/Conversations.h"
#include "messages/MessagesView.h"

#include <algorithm>

namespace jukora::moderation {

using messages::screenText;

AddBanSheet::AddBanSheet(QObject *parent)
    : QObject(parent)
{
}

void AddBanSheet::setOwner(ModerationView *owner)
{
    if (m_owner == owner)
        return;
    m_owner = owner;
    Q_EMIT ownerChanged();
}

void AddBanSheet::setDeviceId(const QString &text)
{
    if (m_deviceId == text)
        return;
    m_deviceId = text;
    Q_EMIT formChanged();
    // canSubmit depends on the device id and notifies through stateChanged, so this setter needs
    // both signals.
    Q_EMIT stateChanged();
}

void AddBanSheet::setReason(const QString &text)
{
    if (m_reason == text)
        return;
    m_reason = text;
    Q_EMIT formChanged();
}

void AddBanSheet::setBanType(const QString &type)
{
    if (m_banType == type)
        return;
    m_banType = type;
    Q_EMIT formChanged();
}

void AddBanSheet::setDurationHours(int hours)
{
    // Clamped before the comparison: 200 becomes 168, and if 168 is already set nothing is
    // emitted.
    hours = std::clamp(hours, kMinHours, kMaxHours);
    if (m_durationHours == hours)
        return;
    m_durationHours = hours;
    Q_EMIT formChanged();
}

QString AddBanSheet::durationLabel() const
{
    // QString::arg() does not fill a %lld mark, so the number replaces it as plain text.
    return screenText(QStringLiteral("Dauer: %lld Std.")).replace(QLatin1String("%lld"), QString::number(m_durationHours));
}

void AddBanSheet::setScopeGlobal(bool on)
{
    if (m_scopeGlobal == on)
        return;
    m_scopeGlobal = on;
    Q_EMIT formChanged();
}

bool AddBanSheet::canSubmit() const
{
    return !m_isCreating && !messages::trimmedOfSpacesAndTabs(m_deviceId).isEmpty();
}

void AddBanSheet::setCreating(bool on)
{
    if (m_isCreating == on)
        return;
    m_isCreating = on;
    Q_EMIT stateChanged();
}

void AddBanSheet::setError(const QString &text)
{
    if (m_error == text)
        return;
    m_error = text;
    Q_EMIT stateChanged();
}

void AddBanSheet::submitBan()
{
    if (!canSubmit() || !m_owner)
        return;
    // An absent event id stands for a ban on all events, which is how BanRow::look() reads it.
    std::optional<QString> eventId;
    if (!m_scopeGlobal) {
        const QString active = m_owner->activeEventId();
        if (!active.isEmpty())
            eventId = active;
    }
    // Hours become minutes here, 24 giving 1440; a type other than "temp" sends no duration.
    const std::optional<qint64> duration = m_banType == QLatin1String("temp")
            ? std::optional<qint64>(qint64(m_durationHours) * 60) : std::nullopt;
    // The sheet goes along as a QPointer because it may be destroyed before the answer comes.
    m_owner->createBanFromSheet(QPointer<AddBanSheet>(this), messages::trimmedOfSpacesAndTabs(m_deviceId), eventId,
                                messages::trimmedOfSpacesAndTabs(m_reason), m_banType, duration);
}

} // namespace jukora::moderation

#include "moc_AddBanSheet.cpp"
