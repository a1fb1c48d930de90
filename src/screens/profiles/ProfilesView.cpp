/*
 * Keeps the state of the profiles screen: the loaded list, the selection or new-profile mode, a
 * deletion awaiting confirmation, and one current editor. Selecting, creating and closing change
 * that state, announce it and end in updateEditor(), which brings the editor in line. Loads and
 * deletions are coroutines that check after their await whether the screen still exists. The end
 * of a save, good or bad, reloads the list, and the loaded list runs updateEditor() again, since
 * the selected profile may have appeared or gone.
 */
#include "ProfilesView.h"
#include "ui/HandedIn.h"

#include "ProfileRules.h"
#include "ProfilesCalls.h"
#include "live/EventSession.h"
#include "model/SettingsStore.h"

#include "model/LocalizedString.h"

namespace jukora::profiles {

using webservice::ApiResult;
using webservice::ApiStatus;

ProfilesView::ProfilesView(QObject *parent)
    : QObject(parent)
{
    // detailCase() is derived from the list's state and the editor, so a change of either must
    // announce it.
    connect(this, &ProfilesView::stateChanged, this, &ProfilesView::detailCaseChanged);
    connect(this, &ProfilesView::editorChanged, this, &ProfilesView::detailCaseChanged);
}

ProfilesView::~ProfilesView()
{
    retireEditor();
}

SettingsStore *ProfilesView::settings() const
{
    return m_settings.get();
}

live::EventSession *ProfilesView::session() const
{
    return m_session.get();
}

void ProfilesView::setSettings(SettingsStore *settings)
{
    if (!m_settings.reset(settings))
        return;
    m_settings.connect(&SettingsStore::changed, &ProfilesView::rowsChanged);
    Q_EMIT settingsChanged();
    Q_EMIT rowsChanged();
}

void ProfilesView::setSession(live::EventSession *session)
{
    if (!m_session.reset(session))
        return;
    Q_EMIT sessionChanged();
    // The rows complete relative logo addresses with the session's server address, so a new
    // session changes them.
    Q_EMIT rowsChanged();
}

void ProfilesView::setActions(ProfileActions *actions)
{
    if (!m_actions.reset(actions))
        return;
    // A save that ends, also one an earlier showing of this screen started,
    // shows in the list.
    m_actions.connect(&ProfileActions::finished, &ProfilesView::loadProfiles);
    Q_EMIT actionsChanged();
}

ProfilesCalls *ProfilesView::api()
{
    return ui::handedIn(m_api, this, "profilesCalls", [this](const QString &text) {
        m_errorMessage = text;
        Q_EMIT stateChanged();
    });
}

ProfileActions &ProfilesView::actions()
{
    if (m_actions)
        return *m_actions;
    if (!m_ownActions) {
        // The fallback is made on first use and then reused, so the editors of this screen share
        // one running count. It is a child of the screen and goes with it, unlike actions that are
        // handed in.
        m_ownActions = new ProfileActions(this);
        connect(m_ownActions, &ProfileActions::finished, this, &ProfilesView::loadProfiles);
    }
    return *m_ownActions;
}

QString ProfilesView::serverUrl() const
{
    // With no session, a relative logo address cannot be completed and its row shows none.
    return m_session ? m_session->serverBaseUrl() : QString();
}

void ProfilesView::setShowDeleteConfirmation(bool value)
{
    if (m_showDeleteConfirmation == value)
        return;
    m_showDeleteConfirmation = value;
    Q_EMIT stateChanged();
}

QString ProfilesView::deleteMessage() const
{
    if (!m_deleteTarget)
        return QString();
    return localizedString(QStringLiteral("profiles_delete_message")).arg(m_deleteTarget->profileName);
}

QString ProfilesView::countText() const
{
    return profilesCountText(m_profiles.size());
}

QString ProfilesView::listCase() const
{
    // A reload with profiles already on show stays "list", so the list does not give way to a
    // loading display each time.
    if (m_isLoading && m_profiles.isEmpty())
        return QStringLiteral("loading");
    if (m_profiles.isEmpty())
        return QStringLiteral("empty");
    return QStringLiteral("list");
}

QString ProfilesView::detailCase() const
{
    // An open editor outranks the list's state. With none open, "list" becomes "unselected", while
    // "loading" and "empty" pass through.
    if (m_editor)
        return QStringLiteral("editor");
    const QString list = listCase();
    return list == QLatin1String("list") ? QStringLiteral("unselected") : list;
}

QVariantList ProfilesView::rows() const
{
    const QString server = serverUrl();
    QVariantList out;
    out.reserve(m_profiles.size());
    // With nothing selected the optional differs from every id, so no row is marked active.
    for (const DJProfileEntry &p : m_profiles)
        out.append(ProfileListRow(p, !m_isCreatingNew && m_selectedProfileId == p.id).toRow(server));
    return out;
}

std::optional<DJProfileEntry> ProfilesView::selectedProfile() const
{
    // A selected id can be absent from the list, as with a profile just created or one deleted
    // elsewhere; the result is then empty and updateEditor() shows no editor for it.
    if (!m_selectedProfileId)
        return std::nullopt;
    for (const DJProfileEntry &p : m_profiles) {
        if (p.id == *m_selectedProfileId)
            return p;
    }
    return std::nullopt;
}

void ProfilesView::loadProfiles()
{
    m_isLoading = true;
    m_errorMessage.clear();
    Q_EMIT stateChanged();
    // Each load gets its own number. If load 2 starts while load 1 is waiting, the answer to 1
    // finds the counter at 2 and is dropped, and m_isLoading stays set until load 2 ends.
    runLoad(++m_loadGeneration);
}

QCoro::Task<> ProfilesView::runLoad(quint64 generation)
{
    QPointer<ProfilesView> self(this);
    ProfilesCalls *calls = api();
    if (!calls) {
        m_isLoading = false;
        Q_EMIT stateChanged();
        co_return;
    }
    const ApiResult<QList<DJProfileEntry>> loaded = co_await calls->fetchProfiles();
    // A newer load decides what shows.
    if (!self || generation != m_loadGeneration)
        co_return;
    if (loaded) {
        m_profiles = *loaded;
    } else {
        // m_profiles is left alone on failure, so the earlier list stays on show beside the error.
        m_errorMessage = loaded.failure().localizedDescription();
    }
    m_isLoading = false;
    Q_EMIT stateChanged();
    Q_EMIT rowsChanged();
    // Runs after the list is replaced: a newly created profile may now be found and get its
    // editor, and a selected one that vanished loses it.
    updateEditor();
}

void ProfilesView::startNewProfile()
{
    m_selectedProfileId.reset();
    m_isCreatingNew = true;
    Q_EMIT stateChanged();
    Q_EMIT rowsChanged();
    updateEditor();
}

void ProfilesView::selectProfile(qint64 id)
{
    m_isCreatingNew = false;
    m_selectedProfileId = id;
    Q_EMIT stateChanged();
    Q_EMIT rowsChanged();
    updateEditor();
}

void ProfilesView::requestDelete(qint64 id)
{
    // An id not in the list opens no confirmation. The profile is copied, so the question and the
    // deletion do not depend on later reloads.
    for (const DJProfileEntry &p : std::as_const(m_profiles)) {
        if (p.id == id) {
            m_deleteTarget = p;
            m_showDeleteConfirmation = true;
            Q_EMIT stateChanged();
            return;
        }
    }
}

void ProfilesView::confirmDelete()
{
    m_showDeleteConfirmation = false;
    Q_EMIT stateChanged();
    if (!m_deleteTarget)
        return;
    const DJProfileEntry target = *m_deleteTarget;
    // The editor of the profile closes before the service is asked; if the deletion then fails,
    // the error shows but the selection is not restored.
    if (m_selectedProfileId == target.id) {
        m_selectedProfileId.reset();
        Q_EMIT stateChanged();
        Q_EMIT rowsChanged();
        updateEditor();
    }
    runDelete(target);
}

QCoro::Task<> ProfilesView::runDelete(DJProfileEntry profile)
{
    QPointer<ProfilesView> self(this);
    ProfilesCalls *calls = api();
    if (!calls)
        co_return;
    const ApiStatus deleted = co_await calls->deleteProfile(profile.id);
    if (!self)
        co_return;
    if (!deleted) {
        m_errorMessage = deleted.failure().localizedDescription();
        Q_EMIT stateChanged();
        co_return;
    }
    m_successMessage = localizedString(QStringLiteral("profiles_deleted")).arg(profile.profileName);
    Q_EMIT stateChanged();
    // The row leaves the list through this reload, not by removal here. loadProfiles() clears the
    // error message but not the success message set above.
    loadProfiles();
}

void ProfilesView::profileCreated(const DJProfileEntry &stored)
{
    // Runs inside the editor's saved signal, while that editor still counts as saving. Until the
    // list holds the new id, selectedProfile() is empty and the editor is merely retired; the
    // reload then opens one for the stored profile.
    m_isCreatingNew = false;
    m_selectedProfileId = stored.id;
    m_successMessage = localizedString(QStringLiteral("profiles_created")).arg(stored.profileName);
    Q_EMIT stateChanged();
    Q_EMIT rowsChanged();
    updateEditor(); // the list the save's end reloads shows the new profile's editor
}

void ProfilesView::profileUpdated(const DJProfileEntry &stored)
{
    // The editor stays open and the rows are not touched here, as the actions' finished signal
    // already reloads the list.
    m_successMessage = localizedString(QStringLiteral("profiles_updated")).arg(stored.profileName);
    Q_EMIT stateChanged();
}

void ProfilesView::cancelNewProfile()
{
    m_isCreatingNew = false;
    Q_EMIT stateChanged();
    Q_EMIT rowsChanged();
    updateEditor();
}

void ProfilesView::closeProfileEditor()
{
    m_selectedProfileId.reset();
    Q_EMIT stateChanged();
    Q_EMIT rowsChanged();
    updateEditor();
}

// Makes the editor fit the mode and selection: new-profile mode comes first, then a selected
// profile found in the list, else none. It runs after every load, so an editor that already fits
// must be kept; replacing it would lose what the user has typed.
void ProfilesView::updateEditor()
{
    // An editor saves through the calls: without them there is none.
    if ((m_isCreatingNew || selectedProfile()) && !api()) {
        retireEditor();
        return;
    }
    if (m_isCreatingNew) {
        // m_editorIsNew tells how the editor was opened, not whether its record exists. If a
        // create succeeds but its logo upload fails, the editor holds a stored profile, yet the
        // reload keeps it here with its error and form for a retry.
        if (m_editor && m_editorIsNew)
            return;
        retireEditor();
        auto *editor = new ProfileEditPanel(std::nullopt, serverUrl(), *api(), actions(), m_scheduler, this);
        connect(editor, &ProfileEditPanel::saved, this, &ProfilesView::profileCreated);
        connect(editor, &ProfileEditPanel::cancelled, this, &ProfilesView::cancelNewProfile);
        m_editor = editor;
        m_editorIsNew = true;
        Q_EMIT editorChanged();
        return;
    }
    if (const std::optional<DJProfileEntry> selected = selectedProfile()) {
        // The editor of a stored profile is that profile's for as long as it is selected.
        if (m_editor && !m_editorIsNew && m_editor->profileId() == selected->id)
            return;
        retireEditor();
        auto *editor = new ProfileEditPanel(*selected, serverUrl(), *api(), actions(), m_scheduler, this);
        connect(editor, &ProfileEditPanel::saved, this, &ProfilesView::profileUpdated);
        connect(editor, &ProfileEditPanel::cancelled, this, &ProfilesView::closeProfileEditor);
        m_editor = editor;
        m_editorIsNew = false;
        Q_EMIT editorChanged();
        return;
    }
    if (!m_editor)
        return;
    retireEditor();
    // Signalled after the old editor is out of m_editor, so bindings that read it now find none.
    Q_EMIT editorChanged();
}

void ProfilesView::retireEditor()
{
    // m_editor is cleared first, so the screen stops showing the editor at once while the object
    // may live on. Deletion is deferred because this can run inside the editor's own saved or
    // cancelled signal, with its code still on the stack.
    ProfileEditPanel *editor = m_editor;
    m_editor = nullptr;
    m_editorIsNew = false;
    if (!editor)
        return;
    // Closing never stops a save: its outcome still reaches this screen.
    if (editor->isSaving())
        connect(editor, &ProfileEditPanel::saveFinished, editor, &QObject::deleteLater);
    else
        editor->deleteLater();
}

} // namespace jukora::profiles

#include "moc_ProfilesView.cpp"
