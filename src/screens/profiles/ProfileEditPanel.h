#pragma once

#include "ProfileActions.h"

#include "live/Scheduler.h"
#include "model/DJProfile.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace jukora::profiles {

class ProfilesCalls;

// The form of one DJ profile, new or stored: its values are filled once, when
// the editor is made. Saving creates or updates the record on the web service,
// then uploads a newly picked logo (ProfileActions, which outlive the screen),
// and only then reports the stored record (saved). Closing (cancel) or leaving
// the screen never stops a running save; while one runs, no editor starts
// another.
class ProfileEditPanel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ProfileEditPanelModel)
    QML_UNCREATABLE("The profiles screen makes its editors.")
    Q_PROPERTY(bool isNew READ isNew NOTIFY profileChanged)
    Q_PROPERTY(qint64 profileId READ profileId NOTIFY profileChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY profileChanged)
    Q_PROPERTY(QString saveButtonText READ saveButtonText NOTIFY profileChanged)
    Q_PROPERTY(QString existingLogoUrl READ existingLogoUrl NOTIFY profileChanged)
    Q_PROPERTY(QString profileName READ profileName WRITE setProfileName NOTIFY formChanged)
    Q_PROPERTY(QString djPin READ djPin WRITE setDjPin NOTIFY formChanged)
    // The PIN field shows its digits (else dots); hidden when the editor opens.
    Q_PROPERTY(bool pinRevealed READ pinRevealed WRITE setPinRevealed NOTIFY pinRevealedChanged)
    Q_PROPERTY(QString website READ website WRITE setWebsite NOTIFY formChanged)
    Q_PROPERTY(QString bio READ bio WRITE setBio NOTIFY formChanged)
    Q_PROPERTY(QByteArray logoData READ logoData WRITE setLogoData NOTIFY formChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool savedFeedback READ savedFeedback NOTIFY stateChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged)

public:
    static constexpr std::chrono::milliseconds kFeedbackLifetime {1500};

    // The link and tip fields, by the names the layout uses.
    enum class Link { instagram, tiktok, soundcloud, youtube, mixcloud, facebook, whatsappGroup,
                      tipPaypal, tipVenmo, tipCashapp, tipRevolut, tipCustomLabel, tipCustomUrl };

    ProfileEditPanel(std::optional<DJProfileEntry> profile, QString serverUrl, ProfilesCalls &api,
                     ProfileActions &actions, live::Scheduler *scheduler = nullptr, QObject *parent = nullptr);
    ~ProfileEditPanel() override;

    const std::optional<DJProfileEntry> &profile() const { return m_profile; }
    bool isNew() const { return !m_profile; }
    qint64 profileId() const { return m_profile ? m_profile->id : -1; }
    QString titleText() const;
    QString saveButtonText() const;
    // The profile's logo: a relative address completed with the server's, http and https only.
    QString existingLogoUrl() const;

    QString profileName() const { return m_profileName; }
    void setProfileName(const QString &value);
    QString djPin() const { return m_djPin; }
    void setDjPin(const QString &value);
    bool pinRevealed() const { return m_pinRevealed; }
    void setPinRevealed(bool value);
    QString website() const { return m_website; }
    void setWebsite(const QString &value);
    QString bio() const { return m_bio; }
    void setBio(const QString &value);
    QByteArray logoData() const { return m_logoData; }
    void setLogoData(const QByteArray &value);
    Q_INVOKABLE QString link(const QString &name) const;
    Q_INVOKABLE void setLink(const QString &name, const QString &value);

    bool isSaving() const { return m_isSaving; }
    QString errorMessage() const { return m_errorMessage; }
    bool savedFeedback() const { return m_savedFeedback; }
    bool canSave() const { return !m_profileName.isEmpty() && !m_isSaving && !(m_actions && m_actions->isRunning()); }

    // The save button: the stored record arrives through saved().
    Q_INVOKABLE void save();
    // The close button.
    Q_INVOKABLE void cancel();

    // The record that save() sends, from the form as it is now.
    DJProfileEntry recordToSend() const;

Q_SIGNALS:
    void profileChanged();
    void formChanged();
    void pinRevealedChanged();
    void stateChanged();
    // A save succeeded; `stored` carries the uploaded logo's address.
    void saved(const jukora::DJProfileEntry &stored);
    void cancelled();
    // A save ended, well or not.
    void saveFinished();

private:
    QCoro::Task<> runSave(ProfileSaveInput input);
    void finishSave();
    live::Scheduler &scheduler();
    QString *linkField(const QString &name);

    std::optional<DJProfileEntry> m_profile;
    QString m_serverUrl;
    ProfilesCalls &m_api;
    QPointer<ProfileActions> m_actions;
    live::SchedulerChoice m_scheduler;

    QString m_profileName;
    QString m_djPin;
    bool m_pinRevealed = false;
    QString m_website;
    QString m_bio;
    DJProfileSocials m_socials;
    DJProfileTipSettings m_tips;
    QByteArray m_logoData;
    bool m_isSaving = false;
    QString m_errorMessage;
    bool m_savedFeedback = false;
};

} // namespace jukora::profiles
