#pragma once

#include "ProfileEditPanel.h"

#include "ui/ReceivedObject.h"

#include "model/DJProfile.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace jukora {
class SettingsStore;
}
namespace jukora::live {
class EventSession;
}
Q_MOC_INCLUDE("model/SettingsStore.h")
Q_MOC_INCLUDE("live/EventSession.h")
Q_MOC_INCLUDE("ProfilesCalls.h")

namespace jukora::live {
class Scheduler;
}

namespace jukora::profiles {

class ProfilesCalls;

// The DJ's public profiles: the list as the web service returns it, the
// editor of the selected or of a new profile, deleting after a confirmation
// and the status lines of the outcomes. Selecting only chooses what the editor
// shows; nothing here is stored.
//
// Only the newest load writes its list and ends the busy flag; a reply for a
// screen that went away does nothing. A save runs in the ProfileActions the
// screen was handed and goes on when the screen goes; every save that ends
// reloads the list of the screen shown then.
class ProfilesView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ProfilesViewModel)
    Q_PROPERTY(jukora::profiles::ProfilesCalls *api MEMBER m_api WRITE setApi) // the profile calls; JukoraApp hands in its own
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged) // a new server reads the logos anew
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged) // the server
    Q_PROPERTY(jukora::profiles::ProfileActions *actions READ handedActions WRITE setActions NOTIFY
                   actionsChanged) // the saves, which outlive the screen
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString successMessage READ successMessage NOTIFY stateChanged)
    Q_PROPERTY(qint64 selectedProfileId READ selectedProfileIdValue NOTIFY stateChanged)
    Q_PROPERTY(bool isCreatingNew READ isCreatingNew NOTIFY stateChanged)
    Q_PROPERTY(bool showDeleteConfirmation READ showDeleteConfirmation WRITE setShowDeleteConfirmation NOTIFY stateChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY stateChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY rowsChanged)
    // "loading", "empty" or "list": what the list column shows.
    Q_PROPERTY(QString listCase READ listCase NOTIFY stateChanged)
    // "editor", "loading", "empty" (no profiles: how to make one) or "unselected":
    // what the detail area shows.
    Q_PROPERTY(QString detailCase READ detailCase NOTIFY detailCaseChanged)
    // {id, profileName, isActive, socialText, tipText, hasWebsite, logoUrl} per profile.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // The editor the detail area shows; null: the placeholder.
    Q_PROPERTY(jukora::profiles::ProfileEditPanel *editor READ editor NOTIFY editorChanged)

public:
    explicit ProfilesView(QObject *parent = nullptr);
    ~ProfilesView() override;

    SettingsStore *settings() const;
    void setSettings(SettingsStore *settings);
    live::EventSession *session() const;
    void setSession(live::EventSession *session);
    ProfileActions *handedActions() const { return m_actions.get(); }
    void setActions(ProfileActions *actions);
    void setApi(ProfilesCalls *api) { m_api = api; }
    // The editors' feedback clock; null: the real one.
    void setScheduler(live::Scheduler *scheduler) { m_scheduler = scheduler; }

    const QList<DJProfileEntry> &profiles() const { return m_profiles; }
    bool isLoading() const { return m_isLoading; }
    QString errorMessage() const { return m_errorMessage; }
    QString successMessage() const { return m_successMessage; }
    const std::optional<qint64> &selectedProfileId() const { return m_selectedProfileId; }
    qint64 selectedProfileIdValue() const { return m_selectedProfileId.value_or(-1); }
    bool isCreatingNew() const { return m_isCreatingNew; }
    bool showDeleteConfirmation() const { return m_showDeleteConfirmation; }
    void setShowDeleteConfirmation(bool value);
    const std::optional<DJProfileEntry> &deleteTarget() const { return m_deleteTarget; }
    QString deleteMessage() const;
    QString countText() const;
    QString listCase() const;
    QString detailCase() const;
    QVariantList rows() const;
    ProfileEditPanel *editor() const { return m_editor; }
    // The first listed profile with the selected id.
    std::optional<DJProfileEntry> selectedProfile() const;
    // The base address requests go to: logos and links are completed with it.
    QString serverUrl() const;

    Q_INVOKABLE void loadProfiles();
    Q_INVOKABLE void startNewProfile();
    Q_INVOKABLE void selectProfile(qint64 id);
    Q_INVOKABLE void requestDelete(qint64 id);
    Q_INVOKABLE void confirmDelete();

    // The editors' outcomes.
    void profileCreated(const DJProfileEntry &stored);
    void profileUpdated(const DJProfileEntry &stored);
    void cancelNewProfile();
    void closeProfileEditor();

Q_SIGNALS:
    void settingsChanged();
    void sessionChanged();
    void actionsChanged();
    void stateChanged();
    void rowsChanged();
    void editorChanged();
    void detailCaseChanged();

private:
    // The handed-in calls; nullptr (logged, and "not available" shown) when none were.
    ProfilesCalls *api();
    // The handed-in ones, or this screen's own when none were (a bare model's).
    ProfileActions &actions();
    QCoro::Task<> runLoad(quint64 generation);
    QCoro::Task<> runDelete(DJProfileEntry profile);
    // Shows the editor the state asks for, keeping the one that shows when it still fits.
    void updateEditor();
    // An editor that is no longer shown; one with a running save lives until it ends.
    void retireEditor();

    ui::ReceivedObject<SettingsStore> m_settings {this};
    ui::ReceivedObject<live::EventSession> m_session {this};
    ui::ReceivedObject<ProfileActions> m_actions {this, [this] { Q_EMIT actionsChanged(); }};
    ProfileActions *m_ownActions = nullptr;
    ProfilesCalls *m_api = nullptr;
    live::Scheduler *m_scheduler = nullptr;

    QList<DJProfileEntry> m_profiles;
    bool m_isLoading = false;
    QString m_errorMessage;
    QString m_successMessage;
    std::optional<qint64> m_selectedProfileId;
    bool m_isCreatingNew = false;
    bool m_showDeleteConfirmation = false;
    std::optional<DJProfileEntry> m_deleteTarget;
    quint64 m_loadGeneration = 0;

    QPointer<ProfileEditPanel> m_editor;
    bool m_editorIsNew = false;
};

} // namespace jukora::profiles
