/*
 * Holds the fields of the new-event and edit forms and turns them into the values that the actions
 * send. clear() fills a fresh form and load() one for a saved event; both set m_loading so that
 * follow-up changes meant for the DJ's own edits stay quiet. createInput() and saveInput() then
 * copy the fields into self-contained inputs, sharing writeGuestFacingFields(). load() ends by
 * keeping values() in m_opened, the state the form opened with.
 */
#include "EventForm.h"

#include "model/IsoDateTime.h"

#include <QHash>

#include <algorithm>

namespace jukora::events {

EventForm::EventForm(Kind kind, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
}

void EventForm::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    // The start time is taken afresh, as the one held may come from the former clock.
    m_startsAt = now();
    Q_EMIT changed();
}

void EventForm::setProfiles(const QList<DJProfileEntry> &profiles)
{
    // The chosen id is left alone: if the new list lacks it, chosenProfile() returns null until
    // the choice or the list changes.
    m_profiles = profiles;
    Q_EMIT changed();
}

void EventForm::setTarget(const std::optional<SavedEvent> &target)
{
    assign(m_target, target);
}

void EventForm::setAvailablePlaylists(const QList<ServerPlaylist> &value)
{
    m_availablePlaylists = value;
    Q_EMIT changed();
}

void EventForm::clear(const QString &djName)
{
    m_loading = true;
    setDjName(djName);
    setEventName(QString());
    setWelcomeMessage(QString());
    setTipPaypalLink(QString());
    setActiveDjSoftware(QString());
    setEventType(QStringLiteral("club"));
    setAccentColor(QString::fromLatin1(kDefaultAccentColor));
    setMaxRequests(3);
    setMaxVotes(15);
    setTipEnabled(false);
    setTipAmountText(QStringLiteral("1, 2, 5"));
    setBannerData(QByteArray());
    setLogoData(QByteArray());
    setStartsAtEnabled(false);
    setStartsAt(now());
    // A single profile is chosen for the DJ; with none or several the choice stays empty and
    // isComplete() is false.
    setSelectedProfileId(m_profiles.size() == 1 ? std::optional<qint64>(m_profiles.first().id) : std::nullopt);
    m_loading = false;
}

void EventForm::load(const SavedEvent &event)
{
    // Keeps setActiveDjSoftware() and setActivityVoteOnlyEnabled() from adjusting other fields, so
    // the form opens with what the event has stored.
    m_loading = true;
    setTarget(event);
    const EventPreferences p = event.effectivePreferences();
    // Preferences win over the event's own names, which fill in only where a preference is empty.
    setDjName(p.djName.isEmpty() ? event.djName : p.djName);
    setEventName(p.eventName.isEmpty() ? event.eventName : p.eventName);
    setWelcomeMessage(p.welcomeMessage.value_or(QString()));
    // A type the app does not know opens as "club", and is saved as "club" too.
    setEventType(EventPreferences::isKnownEventType(p.eventType) ? p.eventType : QStringLiteral("club"));
    setAccentColor(p.accentColor.value_or(QString::fromLatin1(kDefaultAccentColor)));
    setMaxRequests(p.maxRequestsPerGuest);
    setMaxVotes(p.maxVotesPerGuest);
    setTipEnabled(p.tipEnabled);
    setTipPaypalLink(p.tipPaypalLink);
    setTipAmountText(EventPreferences::tipAmountsText(p.tipAmounts));
    setBannerData(QByteArray());
    setLogoData(QByteArray());
    setActiveDjSoftware(p.activeDjSoftware.value_or(QString()));
    setSelectedProfileId(p.djProfileId);
    setActivePlaylistId(p.activePlaylistId);
    // Drops repeated ids but keeps the first of each in its place: 7, 3, 7 becomes 7, 3.
    QList<qint64> libraries;
    for (const qint64 id : p.libraryIds) {
        if (!libraries.contains(id))
            libraries.append(id);
    }
    setSelectedLibraryIds(libraries);
    setShowNowPlaying(p.showNowPlaying);
    setVoteOnlyMode(p.voteOnlyMode);
    setVoteOnlyCustomThreshold(p.voteOnlyCustomThreshold);
    setActivityVoteOnlyEnabled(p.activityVoteOnlyEnabled);
    setActivityVoteOnlyThreshold(p.activityVoteOnlyThreshold);
    setActivityVoteOnlyWindowMinutes(p.activityVoteOnlyWindowMinutes);
    setMessageCooldownSeconds(p.messageCooldownSeconds);
    setGuestMessageCooldownMinutes(p.guestMessageCooldownMinutes);

    // The event's own start wins over the one in its preferences. Text that cannot be parsed
    // counts as no start: the switch is off and the field holds the current time.
    const std::optional<QString> startText = event.startsAt ? event.startsAt : p.startsAt;
    const std::optional<QDateTime> start = startText ? parseIsoDateTime(*startText) : std::nullopt;
    setStartsAtEnabled(start.has_value());
    setStartsAt(start ? start->toLocalTime() : now());

    // The playlists of the event shown before are dropped and the form counts as loading until new
    // ones are set.
    setPlaylistSearchText(QString());
    setAvailablePlaylists({});
    setIsLoadingPlaylists(true);
    // Must come after all the setters above, or values the form merely loaded would differ from
    // the opened state. It goes through saveInput(), so defaults filled in there are part of both
    // this state and later ones.
    m_opened = values();
    m_loading = false;
}

void EventForm::setActiveDjSoftware(const QString &value)
{
    if (m_activeDjSoftware == value)
        return;
    m_activeDjSoftware = value;
    Q_EMIT changed();
    // Serato reports no now playing.
    if (m_open && !m_loading && value == QLatin1String("serato"))
        setShowNowPlaying(false);
}

void EventForm::setActivityVoteOnlyEnabled(bool value)
{
    if (m_activityVoteOnlyEnabled == value)
        return;
    m_activityVoteOnlyEnabled = value;
    Q_EMIT changed();
    // Only a change of the DJ's in the shown form: not the value it opens with.
    if (!m_open || m_loading || !value)
        return;
    // Switching the mode on fills in only values that are zero: a cooldown of 0 and a threshold of
    // 20 become 30 and 20. Switching it off leaves both as they are.
    if (m_messageCooldownSeconds == 0)
        setMessageCooldownSeconds(30);
    if (m_activityVoteOnlyThreshold == 0)
        setActivityVoteOnlyThreshold(50);
}

void EventForm::setStartsAt(const QDateTime &value)
{
    // A new event cannot start before now.
    const QDateTime earliest = m_kind == Kind::create ? now() : QDateTime();
    // At 20:00 a new event set to 19:30 gets 20:00, while an edited event keeps 19:30, as it may
    // have started already. An invalid time is stored unchanged.
    assign(m_startsAt, earliest.isValid() && value.isValid() && value < earliest ? earliest : value);
}

// The pointer leads into m_profiles and holds only until that list changes, so callers use it at
// once or copy the profile. Null means nothing chosen or an id that is not in the list.
const DJProfileEntry *EventForm::chosenProfile() const
{
    if (!m_selectedProfileId)
        return nullptr;
    const auto it = std::find_if(m_profiles.begin(), m_profiles.end(),
                                 [this](const DJProfileEntry &p) { return p.id == *m_selectedProfileId; });
    return it == m_profiles.end() ? nullptr : &*it;
}

std::optional<EventCreateInput> EventForm::createInput() const
{
    const DJProfileEntry *profile = chosenProfile();
    // Without a profile there is no PIN or id to create the event with, so the caller gets nothing
    // to send.
    if (!profile)
        return std::nullopt;
    EventCreateInput input;
    input.profile = *profile;
    input.bannerData = m_bannerData;
    input.logoData = m_logoData;
    EventPreferences &preferences = input.preferences;
    writeGuestFacingFields(preferences);
    preferences.djName = profile->profileName;
    preferences.tipAmounts = EventPreferences::parseTipAmounts(m_tipAmountText);
    // The event was made from this profile: its edit form shows it chosen.
    preferences.djProfileId = profile->id;
    preferences.activeDjSoftware
        = m_activeDjSoftware.isEmpty() ? std::nullopt : std::optional<QString>(m_activeDjSoftware);
    // Fixed starting values for a new event. The form's members for these settings are not read,
    // and clear() does not reset them, so a change to them has no effect here.
    preferences.showNowPlaying = true;
    preferences.voteOnlyMode = false;
    preferences.voteOnlyThreshold = 0;
    preferences.voteOnlyCustomThreshold = 0;
    preferences.activityVoteOnlyEnabled = false;
    preferences.activityVoteOnlyThreshold = 50;
    preferences.activityVoteOnlyWindowMinutes = 5;
    preferences.messageCooldownSeconds = 30;
    preferences.guestMessageCooldownMinutes = 0;
    // The time stays in the form when the switch is off, but only an enabled start is sent.
    preferences.startsAt = m_startsAtEnabled ? std::optional<QString>(isoDateTimeText(m_startsAt)) : std::nullopt;
    preferences.activeLibraryId.reset();
    preferences.libraryIds.clear();
    return input;
}

// What both forms send alike: the event's name and look, its welcome, the
// guests' limits and the tip.
void EventForm::writeGuestFacingFields(EventPreferences &preferences) const
{
    preferences.eventName = m_eventName;
    preferences.eventType = m_eventType;
    preferences.accentColor = m_accentColor;
    // An empty welcome is sent as absent, and load() turns absent back into empty text.
    preferences.welcomeMessage = m_welcomeMessage.isEmpty() ? std::nullopt : std::optional<QString>(m_welcomeMessage);
    preferences.maxRequestsPerGuest = m_maxRequests;
    preferences.maxVotesPerGuest = m_maxVotes;
    preferences.tipEnabled = m_tipEnabled;
    preferences.tipPaypalLink = m_tipPaypalLink;
}

EventSaveInput EventForm::saveInput() const
{
    EventSaveInput input;
    // Without a target this is an empty event, so the carried-over values below are empty as well.
    input.edited = m_target.value_or(SavedEvent {});
    input.bannerData = m_bannerData;
    input.logoData = m_logoData;
    const DJProfileEntry *profile = chosenProfile();
    // Set only when the profile has a logo, so a profile without one does not replace the event's
    // logo with an empty address.
    if (profile && !profile->logoUrl.isEmpty())
        input.profileLogoUrl = profile->logoUrl;

    const SavedEvent &edited = input.edited;
    const QList<qint64> tipAmounts = EventPreferences::parseTipAmounts(m_tipAmountText);
    EventPreferences &p = input.preferences;
    writeGuestFacingFields(p);
    // The chosen profile names the DJ; the form's own text serves while the profiles are not
    // loaded or the chosen one is gone.
    p.djName = profile ? profile->profileName : m_djName;
    // The picture addresses here and the program playlist ids below have no field that this method
    // reads, so they are carried over from the stored event. Left out, they would be missing from
    // the saved preferences.
    p.bannerUrl = edited.preferences ? edited.preferences->bannerUrl : std::nullopt;
    p.logoUrl = edited.preferences ? edited.preferences->logoUrl : std::nullopt;
    // Text that yields no amount falls back to 1, 2 and 5, the same amounts clear() puts in the
    // field.
    p.tipAmounts = tipAmounts.isEmpty() ? QList<qint64> {1, 2, 5} : tipAmounts;
    p.djProfileId = m_selectedProfileId;
    p.activeDjSoftware = m_activeDjSoftware.isEmpty() ? std::nullopt : std::optional<QString>(m_activeDjSoftware);
    p.activePlaylistId = m_activePlaylistId;
    p.djSoftwarePlaylistId = edited.preferences ? edited.preferences->djSoftwarePlaylistId : std::nullopt;
    p.djSoftwarePlaylistIds = edited.preferences ? edited.preferences->djSoftwarePlaylistIds : QMap<QString, QString>();
    p.showNowPlaying = m_showNowPlaying;
    p.voteOnlyMode = m_voteOnlyMode;
    p.voteOnlyThreshold = 0;
    p.voteOnlyCustomThreshold = m_voteOnlyCustomThreshold;
    p.activityVoteOnlyEnabled = m_activityVoteOnlyEnabled;
    p.activityVoteOnlyThreshold = m_activityVoteOnlyThreshold;
    p.activityVoteOnlyWindowMinutes = m_activityVoteOnlyWindowMinutes;
    p.messageCooldownSeconds = m_messageCooldownSeconds;
    p.guestMessageCooldownMinutes = m_guestMessageCooldownMinutes;
    p.startsAt = m_startsAtEnabled ? std::optional<QString>(isoDateTimeText(m_startsAt)) : std::nullopt;
    p.activeLibraryId.reset();
    p.libraryIds = m_selectedLibraryIds;
    return input;
}

EventForm::Values EventForm::values() const
{
    // Without an event to edit there is nothing to compare, so the values are the defaults.
    if (!m_target)
        return {};
    EventPreferences p = saveInput().preferences;
    // The name typed, not the chosen profile's (known once the profiles load).
    p.djName = m_djName;
    return Values {p, m_bannerData, m_logoData};
}

void EventForm::showServingLibraries(const QList<qint64> &ids)
{
    const bool unchanged = m_opened.preferences.libraryIds.isEmpty();
    setSelectedLibraryIds(ids);
    if (unchanged)
        m_opened.preferences.libraryIds = ids;
}

QString EventForm::profileName() const
{
    const DJProfileEntry *p = chosenProfile();
    return p ? p->profileName : QString();
}

bool EventForm::logoZoneVisible() const
{
    const DJProfileEntry *p = chosenProfile();
    // Hidden when the chosen profile brings its own logo.
    return !p || p->logoUrl.isEmpty();
}

bool EventForm::isComplete() const
{
    // Does not check that the chosen id is in the list; createInput() does and returns nothing if
    // it is not.
    return m_selectedProfileId && !m_eventName.isEmpty() && !m_profiles.isEmpty();
}

QString EventForm::bannerUrl() const
{
    return m_target && m_target->preferences ? m_target->preferences->bannerUrl.value_or(QString()) : QString();
}

QString EventForm::logoUrl() const
{
    return m_target && m_target->preferences ? m_target->preferences->logoUrl.value_or(QString()) : QString();
}

bool EventForm::playlistConnected() const
{
    // Judged for the program now chosen in the form, not the one stored, so the answer changes as
    // soon as the DJ picks another.
    return m_target && !m_target->effectivePreferences().djSoftwarePlaylistIds.value(m_activeDjSoftware).isEmpty();
}

QString EventForm::softwareDisplayName() const
{
    static const QHash<QString, QString> names {{QStringLiteral("rekordbox"), QStringLiteral("Rekordbox")},
                                                {QStringLiteral("serato"), QStringLiteral("Serato DJ")},
                                                {QStringLiteral("virtualdj"), QStringLiteral("VirtualDJ")},
                                                {QStringLiteral("spotify"), QStringLiteral("Spotify")},
                                                {QStringLiteral("applemusic"), QStringLiteral("Apple Music")}};
    // A key without an entry is shown as it is, and no program gives empty text.
    return names.value(m_activeDjSoftware, m_activeDjSoftware);
}

QVariantList EventForm::playlistRows() const
{
    QVariantList out;
    // At most the first five matches become rows; a narrower search brings up the others. With no
    // active playlist no row is selected, as an empty optional equals no id.
    for (const ServerPlaylist &p : filteredPlaylists().mid(0, 5)) {
        out.append(QVariantMap {{QStringLiteral("id"), p.id},
                                {QStringLiteral("name"), p.name},
                                {QStringLiteral("source"), p.source},
                                {QStringLiteral("trackCount"), p.trackCount},
                                {QStringLiteral("selected"), m_activePlaylistId == p.id}});
    }
    return out;
}

QString EventForm::activePlaylistName() const
{
    if (!m_activePlaylistId)
        return QString();
    for (const ServerPlaylist &p : m_availablePlaylists) {
        if (p.id == *m_activePlaylistId)
            return p.name;
    }
    // The active id can be set while its playlist is not in the list, as after load() until the
    // playlists arrive.
    return QString();
}

QList<ServerPlaylist> EventForm::filterPlaylists(const QList<ServerPlaylist> &playlists, const QString &search)
{
    // No search text means the whole list, in its given order; otherwise a match anywhere in the
    // name counts, whatever its case.
    if (search.isEmpty())
        return playlists;
    const QString needle = search.toLower();
    QList<ServerPlaylist> out;
    for (const ServerPlaylist &playlist : playlists) {
        if (playlist.name.toLower().contains(needle))
            out.append(playlist);
    }
    return out;
}

qint64 EventForm::slowStageCount(qint64 threshold)
{
    // Four fifths of the threshold, rounded down but at least 1: 50 gives 40, 4 gives 3, and 1 or
    // 0 gives 1.
    return std::max<qint64>(1, qint64(double(threshold) * 0.8));
}

void EventForm::selectPlaylist(qint64 playlistId)
{
    setActivePlaylistId(playlistId);
    // The search has done its work once a playlist is picked; clearing it brings the unfiltered
    // rows back.
    setPlaylistSearchText(QString());
}

void EventForm::toggleLibrary(qint64 libraryId)
{
    // Changes a copy and passes it to the setter rather than editing the member directly. A
    // library switched on goes to the end: toggling 3 in 3, 7 leaves 7, and toggling it again
    // gives 7, 3.
    QList<qint64> ids = m_selectedLibraryIds;
    if (ids.contains(libraryId))
        ids.removeAll(libraryId);
    else
        ids.append(libraryId);
    setSelectedLibraryIds(ids);
}

} // namespace jukora::events

#include "moc_EventForm.cpp"
