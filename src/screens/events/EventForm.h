#pragma once

// One of the events screen's two forms: the new-event sheet or the edit form.
// It holds what the DJ typed and picked, checks whether it can be sent, tells
// a change from what it opened with and builds the value its action sends
// (EventCreateInput, EventSaveInput). The screen makes one of each kind and
// hands both the DJ's profiles and the clock.

#include "events/EventActions.h"

#include "model/DJLibrary.h"
#include "model/DJProfile.h"
#include "model/EventPreferences.h"
#include "model/SavedEvent.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace jukora::events {

class EventForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The events screen makes its forms.")
    // What the DJ fills in; every field notifies through `changed`.
    Q_PROPERTY(QString djName READ djName WRITE setDjName NOTIFY changed)
    Q_PROPERTY(QString eventName READ eventName WRITE setEventName NOTIFY changed)
    Q_PROPERTY(QString welcomeMessage READ welcomeMessage WRITE setWelcomeMessage NOTIFY changed)
    Q_PROPERTY(QString eventType READ eventType WRITE setEventType NOTIFY changed)       // a known event type key
    Q_PROPERTY(QString accentColor READ accentColor WRITE setAccentColor NOTIFY changed) // "#RRGGBB"
    Q_PROPERTY(qint64 maxRequests READ maxRequests WRITE setMaxRequests NOTIFY changed)
    Q_PROPERTY(qint64 maxVotes READ maxVotes WRITE setMaxVotes NOTIFY changed)
    Q_PROPERTY(bool tipEnabled READ tipEnabled WRITE setTipEnabled NOTIFY changed)
    Q_PROPERTY(QString tipPaypalLink READ tipPaypalLink WRITE setTipPaypalLink NOTIFY changed)
    Q_PROPERTY(QString tipAmountText READ tipAmountText WRITE setTipAmountText NOTIFY changed) // "1, 2, 5"
    Q_PROPERTY(QByteArray bannerData READ bannerData WRITE setBannerData NOTIFY changed) // a new picture; empty: none
    Q_PROPERTY(QByteArray logoData READ logoData WRITE setLogoData NOTIFY changed)
    Q_PROPERTY(QString activeDjSoftware READ activeDjSoftware WRITE setActiveDjSoftware NOTIFY
                   changed) // a program key or empty
    Q_PROPERTY(bool startsAtEnabled READ startsAtEnabled WRITE setStartsAtEnabled NOTIFY changed)
    Q_PROPERTY(QDateTime startsAt READ startsAt WRITE setStartsAt NOTIFY changed) // a new event's not before now
    Q_PROPERTY(qint64 profileId READ profileId WRITE setProfileId NOTIFY changed) // -1: none chosen
    // The edit form's further fields.
    Q_PROPERTY(bool showNowPlaying READ showNowPlaying WRITE setShowNowPlaying NOTIFY changed)
    Q_PROPERTY(bool voteOnlyMode READ voteOnlyMode WRITE setVoteOnlyMode NOTIFY changed)
    Q_PROPERTY(
        qint64 voteOnlyCustomThreshold READ voteOnlyCustomThreshold WRITE setVoteOnlyCustomThreshold NOTIFY changed)
    Q_PROPERTY(
        bool activityVoteOnlyEnabled READ activityVoteOnlyEnabled WRITE setActivityVoteOnlyEnabled NOTIFY changed)
    Q_PROPERTY(qint64 activityVoteOnlyThreshold READ activityVoteOnlyThreshold WRITE setActivityVoteOnlyThreshold NOTIFY
                   changed)
    Q_PROPERTY(qint64 activityVoteOnlyWindowMinutes READ activityVoteOnlyWindowMinutes WRITE
                   setActivityVoteOnlyWindowMinutes NOTIFY changed)
    Q_PROPERTY(qint64 messageCooldownSeconds READ messageCooldownSeconds WRITE setMessageCooldownSeconds NOTIFY changed)
    Q_PROPERTY(qint64 guestMessageCooldownMinutes READ guestMessageCooldownMinutes WRITE setGuestMessageCooldownMinutes
                   NOTIFY changed)
    Q_PROPERTY(QString playlistSearchText READ playlistSearchText WRITE setPlaylistSearchText NOTIFY changed)
    Q_PROPERTY(bool isLoadingPlaylists READ isLoadingPlaylists NOTIFY changed) // the service's playlists not there yet
    // Derived from the fields.
    Q_PROPERTY(QString profileName READ profileName NOTIFY changed)      // the chosen profile's; empty: none
    Q_PROPERTY(bool logoZoneVisible READ logoZoneVisible NOTIFY changed) // the chosen profile has no logo
    Q_PROPERTY(bool isComplete READ isComplete NOTIFY changed)           // a name and a chosen profile
    Q_PROPERTY(QString bannerUrl READ bannerUrl NOTIFY changed)          // the edited event's pictures
    Q_PROPERTY(QString logoUrl READ logoUrl NOTIFY changed)
    Q_PROPERTY(qint64 slowStage READ slowStage NOTIFY changed)
    Q_PROPERTY(bool playlistConnected READ playlistConnected NOTIFY
                   changed) // the edited event has a playlist in the chosen program
    Q_PROPERTY(QString softwareDisplayName READ softwareDisplayName NOTIFY changed)
    Q_PROPERTY(int availablePlaylistCount READ availablePlaylistCount NOTIFY changed)
    Q_PROPERTY(QVariantList playlistRows READ playlistRows NOTIFY
                   changed) // the first five found: {id, name, source, trackCount, selected}
    Q_PROPERTY(QString activePlaylistName READ activePlaylistName NOTIFY changed)

public:
    enum class Kind { create, edit };

    static constexpr auto kDefaultAccentColor = "#7C3AED";

    explicit EventForm(Kind kind, QObject *parent = nullptr);

    // The clock of the start-time default and a new event's earliest start;
    // the start becomes now.
    void setClock(std::function<QDateTime()> clock);
    // The DJ's profiles the form chooses from.
    const QList<DJProfileEntry> &profiles() const { return m_profiles; }
    void setProfiles(const QList<DJProfileEntry> &profiles);

    // The new-event sheet as it opens: the defaults, the DJ's name and the
    // profile preselected when there is only one.
    void clear(const QString &djName);
    // The edit form filled from a saved event, with fallbacks for unknown
    // values; what it shows now counts as unchanged.
    void load(const SavedEvent &event);
    // The edited event (the edit form's; nothing before one was loaded).
    const std::optional<SavedEvent> &target() const { return m_target; }
    void setTarget(const std::optional<SavedEvent> &target);
    // The DJ sees the form: changing a value may fill in others (the flow
    // control's defaults, now playing off for Serato).
    void setOpen(bool open) { m_open = open; }

    // The value Create sends; nothing without a chosen profile of the list.
    std::optional<EventCreateInput> createInput() const;
    // The value Save sends (the edit form's, with a target).
    EventSaveInput saveInput() const;

    // Dirty state: what the DJ edits of the form (not what loads add to it),
    // as it opened or was last stored.
    struct Values {
        EventPreferences preferences;
        QByteArray banner;
        QByteArray logo;
        bool operator==(const Values &) const = default;
    };
    Values values() const;
    // The form holds changes Save has not stored.
    bool hasUnsavedChanges() const { return m_target && values() != m_opened; }
    // Save stored these values.
    void markStored(const Values &stored) { m_opened = stored; }
    // The libraries that serve the event when none were chosen: shown as
    // chosen, and no change of the DJ's when the form opened without any.
    void showServingLibraries(const QList<qint64> &ids);

    const QString &djName() const { return m_djName; }
    void setDjName(const QString &value) { assign(m_djName, value); }
    const QString &eventName() const { return m_eventName; }
    void setEventName(const QString &value) { assign(m_eventName, value); }
    const QString &welcomeMessage() const { return m_welcomeMessage; }
    void setWelcomeMessage(const QString &value) { assign(m_welcomeMessage, value); }
    const QString &eventType() const { return m_eventType; }
    void setEventType(const QString &value) { assign(m_eventType, value); }
    const QString &accentColor() const { return m_accentColor; }
    void setAccentColor(const QString &value) { assign(m_accentColor, value); }
    qint64 maxRequests() const { return m_maxRequests; }
    void setMaxRequests(qint64 value) { assign(m_maxRequests, value); }
    qint64 maxVotes() const { return m_maxVotes; }
    void setMaxVotes(qint64 value) { assign(m_maxVotes, value); }
    bool tipEnabled() const { return m_tipEnabled; }
    void setTipEnabled(bool value) { assign(m_tipEnabled, value); }
    const QString &tipPaypalLink() const { return m_tipPaypalLink; }
    void setTipPaypalLink(const QString &value) { assign(m_tipPaypalLink, value); }
    const QString &tipAmountText() const { return m_tipAmountText; }
    void setTipAmountText(const QString &value) { assign(m_tipAmountText, value); }
    const QByteArray &bannerData() const { return m_bannerData; }
    void setBannerData(const QByteArray &value) { assign(m_bannerData, value); }
    const QByteArray &logoData() const { return m_logoData; }
    void setLogoData(const QByteArray &value) { assign(m_logoData, value); }
    const QString &activeDjSoftware() const { return m_activeDjSoftware; }
    void setActiveDjSoftware(const QString &value);
    bool startsAtEnabled() const { return m_startsAtEnabled; }
    void setStartsAtEnabled(bool value) { assign(m_startsAtEnabled, value); }
    const QDateTime &startsAt() const { return m_startsAt; }
    void setStartsAt(const QDateTime &value);
    const std::optional<qint64> &selectedProfileId() const { return m_selectedProfileId; }
    void setSelectedProfileId(const std::optional<qint64> &value) { assign(m_selectedProfileId, value); }
    qint64 profileId() const { return m_selectedProfileId.value_or(-1); }
    void setProfileId(qint64 id) { setSelectedProfileId(id < 0 ? std::nullopt : std::optional<qint64>(id)); }
    bool showNowPlaying() const { return m_showNowPlaying; }
    void setShowNowPlaying(bool value) { assign(m_showNowPlaying, value); }
    bool voteOnlyMode() const { return m_voteOnlyMode; }
    void setVoteOnlyMode(bool value) { assign(m_voteOnlyMode, value); }
    qint64 voteOnlyCustomThreshold() const { return m_voteOnlyCustomThreshold; }
    void setVoteOnlyCustomThreshold(qint64 value) { assign(m_voteOnlyCustomThreshold, value); }
    bool activityVoteOnlyEnabled() const { return m_activityVoteOnlyEnabled; }
    void setActivityVoteOnlyEnabled(bool value);
    qint64 activityVoteOnlyThreshold() const { return m_activityVoteOnlyThreshold; }
    void setActivityVoteOnlyThreshold(qint64 value) { assign(m_activityVoteOnlyThreshold, value); }
    qint64 activityVoteOnlyWindowMinutes() const { return m_activityVoteOnlyWindowMinutes; }
    void setActivityVoteOnlyWindowMinutes(qint64 value) { assign(m_activityVoteOnlyWindowMinutes, value); }
    qint64 messageCooldownSeconds() const { return m_messageCooldownSeconds; }
    void setMessageCooldownSeconds(qint64 value) { assign(m_messageCooldownSeconds, value); }
    qint64 guestMessageCooldownMinutes() const { return m_guestMessageCooldownMinutes; }
    void setGuestMessageCooldownMinutes(qint64 value) { assign(m_guestMessageCooldownMinutes, value); }
    const std::optional<qint64> &activePlaylistId() const { return m_activePlaylistId; }
    void setActivePlaylistId(const std::optional<qint64> &value) { assign(m_activePlaylistId, value); }
    const QList<qint64> &selectedLibraryIds() const { return m_selectedLibraryIds; }
    void setSelectedLibraryIds(const QList<qint64> &value) { assign(m_selectedLibraryIds, value); }
    const QString &playlistSearchText() const { return m_playlistSearchText; }
    void setPlaylistSearchText(const QString &value) { assign(m_playlistSearchText, value); }
    // The service's playlists the edit form chooses from, once loaded.
    const QList<ServerPlaylist> &availablePlaylists() const { return m_availablePlaylists; }
    void setAvailablePlaylists(const QList<ServerPlaylist> &value);
    bool isLoadingPlaylists() const { return m_isLoadingPlaylists; }
    void setIsLoadingPlaylists(bool value) { assign(m_isLoadingPlaylists, value); }

    QString profileName() const;
    bool logoZoneVisible() const;
    bool isComplete() const;
    QString bannerUrl() const;
    QString logoUrl() const;
    qint64 slowStage() const { return slowStageCount(m_activityVoteOnlyThreshold); }
    bool playlistConnected() const;
    QString softwareDisplayName() const;
    int availablePlaylistCount() const { return int(m_availablePlaylists.size()); }
    QVariantList playlistRows() const;
    QString activePlaylistName() const;

    // The playlists whose lower-cased name holds the lower-cased search text; all without one.
    QList<ServerPlaylist> filteredPlaylists() const
    {
        return filterPlaylists(m_availablePlaylists, m_playlistSearchText);
    }
    static QList<ServerPlaylist> filterPlaylists(const QList<ServerPlaylist> &playlists, const QString &search);
    // The slow stage before vote-only: 80 % of the threshold, at least 1.
    static qint64 slowStageCount(qint64 threshold);

    Q_INVOKABLE void selectPlaylist(qint64 playlistId);
    Q_INVOKABLE void clearPlaylist() { setActivePlaylistId(std::nullopt); }
    Q_INVOKABLE void toggleLibrary(qint64 libraryId);

Q_SIGNALS:
    // Any field, or what derives from them, may have changed.
    void changed();

private:
    void writeGuestFacingFields(EventPreferences &preferences) const;
    template <typename T> void assign(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }
    const DJProfileEntry *chosenProfile() const;
    QDateTime now() const { return m_clock(); }

    Kind m_kind;
    std::function<QDateTime()> m_clock;
    QList<DJProfileEntry> m_profiles;
    std::optional<SavedEvent> m_target;
    bool m_open = false;
    bool m_loading = false; // filling in: no value fills in others
    Values m_opened;

    QString m_djName;
    QString m_eventName;
    QString m_welcomeMessage;
    QString m_eventType {QStringLiteral("club")};
    QString m_accentColor {QString::fromLatin1(kDefaultAccentColor)};
    qint64 m_maxRequests = 3;
    qint64 m_maxVotes = 15;
    bool m_tipEnabled = false;
    QString m_tipPaypalLink;
    QString m_tipAmountText {QStringLiteral("1, 2, 5")};
    QByteArray m_bannerData;
    QByteArray m_logoData;
    QString m_activeDjSoftware;
    bool m_startsAtEnabled = false;
    QDateTime m_startsAt {QDateTime::currentDateTime()};
    std::optional<qint64> m_selectedProfileId;
    bool m_showNowPlaying = true;
    bool m_voteOnlyMode = false;
    qint64 m_voteOnlyCustomThreshold = 0;
    bool m_activityVoteOnlyEnabled = false;
    qint64 m_activityVoteOnlyThreshold = 100;
    qint64 m_activityVoteOnlyWindowMinutes = 5;
    qint64 m_messageCooldownSeconds = 0;
    qint64 m_guestMessageCooldownMinutes = 0;
    std::optional<qint64> m_activePlaylistId;
    QList<qint64> m_selectedLibraryIds;
    QString m_playlistSearchText;
    QList<ServerPlaylist> m_availablePlaylists;
    bool m_isLoadingPlaylists = false;
};

} // namespace jukora::events
