/*
 * Holds the form of one profile, copied from the stored record or started empty with a random PIN,
 * and turns it back into a record when it is saved. save() captures the form and passes it to
 * runSave(), which awaits the shared actions and then updates this editor if it still exists. A
 * successful save goes through saved, then finishSave(). The form is not locked during a save;
 * what is typed meanwhile stays here and is not part of the record under way.
 */
#include "ProfileEditPanel.h"

#include "ProfileRules.h"
#include "ProfilesCalls.h"

#include "live/Scheduler.h"
#include "model/LocalizedString.h"

#include <QPointer>

namespace jukora::profiles {

using webservice::APIError;
using webservice::ApiResult;

ProfileEditPanel::ProfileEditPanel(std::optional<DJProfileEntry> profile, QString serverUrl, ProfilesCalls &api,
                                   ProfileActions &actions, live::Scheduler *scheduler, QObject *parent)
    : QObject(parent)
    , m_profile(std::move(profile))
    , m_serverUrl(std::move(serverUrl))
    , m_api(api)
    , m_actions(&actions)
    , m_scheduler(scheduler)
{
    // A save another editor started (one since closed, or on a screen since
    // left) keeps this one's button busy too.
    connect(&actions, &ProfileActions::runningChanged, this, &ProfileEditPanel::stateChanged);
    // The form works on its own copies; m_profile keeps the stored record, which decides between
    // create and update and supplies the fields the form does not edit.
    if (m_profile) {
        m_profileName = m_profile->profileName;
        m_djPin = m_profile->djPin;
        m_website = m_profile->website;
        m_bio = m_profile->bio;
        m_socials = m_profile->socials;
        m_tips = m_profile->tipSettings;
    } else {
        m_djPin = randomProfilePin();
    }
}

ProfileEditPanel::~ProfileEditPanel() = default;

live::Scheduler &ProfileEditPanel::scheduler()
{
    return m_scheduler.get();
}

QString ProfileEditPanel::titleText() const
{
    return localizedString(m_profile ? QStringLiteral("profiles_edit_title") : QStringLiteral("profiles_new"));
}

QString ProfileEditPanel::saveButtonText() const
{
    return localizedString(m_profile ? QStringLiteral("btn_save") : QStringLiteral("profiles_btn_create"));
}

QString ProfileEditPanel::existingLogoUrl() const
{
    if (!m_profile)
        return QString();
    // An address that logoAddress() refuses gives an empty string, the same as having no logo.
    const std::optional<QUrl> url = logoAddress(m_profile->logoUrl, m_serverUrl);
    return url ? url->toString() : QString();
}

void ProfileEditPanel::setProfileName(const QString &value)
{
    if (m_profileName == value)
        return;
    m_profileName = value;
    Q_EMIT formChanged();
    // canSave depends on the name being non-empty and is notified by stateChanged, so this setter
    // sends both signals. The other fields do not affect it and need only formChanged.
    Q_EMIT stateChanged();
}

void ProfileEditPanel::setDjPin(const QString &value)
{
    if (m_djPin == value)
        return;
    m_djPin = value;
    Q_EMIT formChanged();
}

void ProfileEditPanel::setPinRevealed(bool value)
{
    if (m_pinRevealed == value)
        return;
    m_pinRevealed = value;
    Q_EMIT pinRevealedChanged();
}

void ProfileEditPanel::setWebsite(const QString &value)
{
    if (m_website == value)
        return;
    m_website = value;
    Q_EMIT formChanged();
}

void ProfileEditPanel::setBio(const QString &value)
{
    if (m_bio == value)
        return;
    m_bio = value;
    Q_EMIT formChanged();
}

void ProfileEditPanel::setLogoData(const QByteArray &value)
{
    // QByteArray's == treats a null and an empty array as equal, so the null state is compared
    // too; going from one to the other still counts as a change.
    if (m_logoData == value && m_logoData.isNull() == value.isNull())
        return;
    m_logoData = value;
    Q_EMIT formChanged();
}

// Maps a layout name to the member that holds its text, so link() and setLink() share one table.
// An unknown name gives null: link() then reads as empty and setLink() does nothing. A new link
// needs an enum value, a table entry and a case here.
QString *ProfileEditPanel::linkField(const QString &name)
{
    static const QHash<QString, Link> kLinks {
        {QStringLiteral("instagram"), Link::instagram},       {QStringLiteral("tiktok"), Link::tiktok},
        {QStringLiteral("soundcloud"), Link::soundcloud},     {QStringLiteral("youtube"), Link::youtube},
        {QStringLiteral("mixcloud"), Link::mixcloud},         {QStringLiteral("facebook"), Link::facebook},
        {QStringLiteral("whatsappGroup"), Link::whatsappGroup}, {QStringLiteral("tipPaypal"), Link::tipPaypal},
        {QStringLiteral("tipVenmo"), Link::tipVenmo},         {QStringLiteral("tipCashapp"), Link::tipCashapp},
        {QStringLiteral("tipRevolut"), Link::tipRevolut},     {QStringLiteral("tipCustomLabel"), Link::tipCustomLabel},
        {QStringLiteral("tipCustomUrl"), Link::tipCustomUrl},
    };
    const auto it = kLinks.constFind(name);
    if (it == kLinks.cend())
        return nullptr;
    switch (*it) {
    case Link::instagram: return &m_socials.instagram;
    case Link::tiktok: return &m_socials.tiktok;
    case Link::soundcloud: return &m_socials.soundcloud;
    case Link::youtube: return &m_socials.youtube;
    case Link::mixcloud: return &m_socials.mixcloud;
    case Link::facebook: return &m_socials.facebook;
    case Link::whatsappGroup: return &m_socials.whatsappGroup;
    case Link::tipPaypal: return &m_tips.paypal;
    case Link::tipVenmo: return &m_tips.venmo;
    case Link::tipCashapp: return &m_tips.cashapp;
    case Link::tipRevolut: return &m_tips.revolut;
    case Link::tipCustomLabel: return &m_tips.customLabel;
    case Link::tipCustomUrl: return &m_tips.customUrl;
    }
    return nullptr;
}

QString ProfileEditPanel::link(const QString &name) const
{
    // linkField() is not const because setLink() writes through its pointer; here the pointer is
    // only read.
    const QString *field = const_cast<ProfileEditPanel *>(this)->linkField(name);
    return field ? *field : QString();
}

void ProfileEditPanel::setLink(const QString &name, const QString &value)
{
    QString *field = linkField(name);
    if (!field || *field == value)
        return;
    *field = value;
    // The layout reads links through link(), which has no notify signal of its own, so formChanged
    // is its cue to read them again.
    Q_EMIT formChanged();
}

DJProfileEntry ProfileEditPanel::recordToSend() const
{
    DJProfileEntry record;
    if (m_profile) {
        // Starting from the stored record keeps its id, logo address and times; the form's values
        // are then laid over it.
        record = *m_profile;
    } else {
        record.id = 0;
        record.logoUrl = QString();
        record.createdAt.reset();
        record.updatedAt.reset();
    }
    record.profileName = m_profileName;
    record.djPin = m_djPin;
    record.website = m_website;
    record.bio = m_bio;
    record.socials = m_socials;
    record.tipSettings = m_tips;
    return record;
}

void ProfileEditPanel::save()
{
    // m_isSaving covers this editor, isRunning() a save that another editor started on the same
    // actions.
    if (m_isSaving || (m_actions && m_actions->isRunning()))
        return;
    m_isSaving = true;
    m_errorMessage.clear();
    Q_EMIT stateChanged();
    ProfileSaveInput input;
    // The input is a snapshot taken before anything is awaited, so later edits cannot mix into
    // this save.
    input.record = recordToSend();
    input.update = m_profile.has_value();
    input.logoData = m_logoData;
    runSave(std::move(input));
}

void ProfileEditPanel::cancel()
{
    Q_EMIT cancelled();
}

QCoro::Task<> ProfileEditPanel::runSave(ProfileSaveInput input)
{
    QPointer<ProfileEditPanel> self(this);
    QPointer<ProfileActions> actions = m_actions;
    // The actions are held weakly and may be gone by now; the save then fails like any other, and
    // finishSave() makes the editor usable again.
    if (!actions) {
        m_errorMessage = webservice::ApiFailure(APIError::unknownError()).localizedDescription();
        finishSave();
        co_return;
    }
    // Both facts are read now because input is moved into the call below, while they are needed
    // after it.
    const bool update = input.update;
    const bool withLogo = !input.logoData.isEmpty();
    // The save runs to its end in the actions; what it did shows here only
    // while this editor is still there.
    const ProfileSaveOutcome outcome = co_await actions->save(std::move(input), m_api);
    if (!self)
        co_return;
    if (outcome.stored) {
        // From here the record exists on the service: a retry after a failed
        // upload updates it instead of creating another.
        if (!update) {
            // With m_profile set, the next save() sends an update with the service's id. The title
            // and button texts depend on it too, hence profileChanged.
            m_profile = outcome.stored;
            Q_EMIT profileChanged();
        } else if (withLogo && outcome.done) {
            // Only the new logo address is taken over. recordToSend() starts from m_profile, so
            // without this the next save would send the old address.
            m_profile->logoUrl = outcome.stored->logoUrl;
            Q_EMIT profileChanged();
        }
    }
    if (!outcome.done) {
        m_errorMessage = outcome.error;
        // A failed save keeps the form as it is and does not emit saved; the user can press Save
        // again.
        finishSave();
        co_return;
    }
    m_savedFeedback = true;
    Q_EMIT stateChanged();
    // The callback fires 1500 ms later, when the editor may be closed, so it checks the guard
    // before touching it.
    scheduler().schedule(kFeedbackLifetime, [self] {
        if (!self)
            return;
        self->m_savedFeedback = false;
        Q_EMIT self->stateChanged();
    });
    // Emitted while m_isSaving is still true: a receiver that closes the editor in response sees a
    // save under way and can wait for saveFinished. The guard is checked again because a receiver
    // might also destroy the editor.
    Q_EMIT saved(*outcome.stored);
    if (self)
        finishSave();
}

void ProfileEditPanel::finishSave()
{
    // The flag falls before stateChanged so that bindings read the new value. saveFinished comes
    // last because a closed editor's deletion can hang on it.
    m_isSaving = false;
    Q_EMIT stateChanged();
    Q_EMIT saveFinished();
}

} // namespace jukora::profiles

#include "moc_ProfileEditPanel.cpp"
