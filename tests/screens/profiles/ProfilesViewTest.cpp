// The profiles screen and its editor on fakes: the list's rows and count
// line, which editor the detail area shows, the save sequences, and loads
// and saves whose replies wait while the DJ goes on.

#include "ProfilesFakes.h"

#include "ProfileRules.h"
#include "ProfilesView.h"

#include "model/LocalizedString.h"
#include "ui/HandedIn.h"

#include <QRegularExpression>

#include <functional>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::profiles;
using namespace jukora::profiles::test;
using namespace std::chrono_literals;

namespace {

// Holds the parts of one test in dependency order. The view is handed the addresses of the members
// declared above it, and members are destroyed from the bottom up, so the view ends before its
// scheduler, calls and actions do. The view is null until make() has run.
struct ProfilesRig {
    jukora::test::ScreenRig app;
    FakeProfilesCalls api;
    // The saves, which outlive a showing of the screen, as the application makes them.
    ProfileActions actions;
    std::unique_ptr<ProfilesView> view;

    // The order matters: the base address is set before app.make(), and the scheduler pointer is
    // taken only after it. The fake calls and the view get the same scheduler, so one advance() in
    // a test moves both the delayed replies and the view's own timers.
    ProfilesView &make()
    {
        app.api.baseUrl = QStringLiteral("http://127.0.0.1:8080/");
        app.make();
        api.clock = app.scheduler.get();
        view = std::make_unique<ProfilesView>();
        app.handTo(*view);
        view->setActions(&actions);
        view->setApi(&api);
        view->setScheduler(app.scheduler.get());
        return *view;
    }
    // Asks the view anew each time, since selecting, closing and saving change the editor. The
    // result is null while the placeholder shows. It must not be called after view.reset().
    ProfileEditPanel *editor() const { return view->editor(); }
};

// Builds the expected error line through ApiFailure, so the checks compare the whole text without
// fixing a wording or a language here.
QString failureText(const APIError &error)
{
    return webservice::ApiFailure(error).localizedDescription();
}

} // namespace

// Checks the rules behind the rows without a view: what counts as a link, the plural in the count
// line, and which logo addresses may be loaded.
TEST(ProfileRows, CountsCountLineAndLogoAddresses)
{
    DJProfileEntry p = makeProfile(1, QStringLiteral("A"));
    p.tipSettings.customLabel = QStringLiteral("Coffee");
    // A custom label alone is no link. Once customUrl and paypal are set below, the count is 2,
    // and the label still adds nothing.
    EXPECT_EQ(tipLinkCount(p.tipSettings), 0);
    p.socials = {QStringLiteral("i"), QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("y"),
                 QStringLiteral("m"), QStringLiteral("f"), QStringLiteral(" ")};
    // Seven fields are filled and the last holds one blank. The blank counts too, because a field
    // is tested for being empty and is not trimmed first.
    EXPECT_EQ(socialLinkCount(p.socials), 7);
    p.tipSettings.customUrl = QStringLiteral("x");
    p.tipSettings.paypal = QStringLiteral("y");
    EXPECT_EQ(tipLinkCount(p.tipSettings), 2);

    // The suffix is the plural ending. It goes in for 0 and 2, while 1 gets an empty string in its
    // place.
    const QString suffix = localizedString(QStringLiteral("profiles_count_suffix"));
    const QString format = localizedString(QStringLiteral("profiles_count"));
    EXPECT_EQ(profilesCountText(0), format.arg(0).arg(suffix));
    EXPECT_EQ(profilesCountText(1), format.arg(1).arg(QString()));
    EXPECT_EQ(profilesCountText(2), format.arg(2).arg(suffix));

    // The server address has no slash at its end here, so a stored path such as "/uploads/a.png"
    // brings the slash that joins the two.
    const QString server = QStringLiteral("http://127.0.0.1:8080");
    const struct {
        const char *logoUrl;
        const char *expected; // null: nothing loads
    } cases[] = {
        {"", nullptr},
        {"/uploads/a.png", "http://127.0.0.1:8080/uploads/a.png"},
        {"https://cdn.example/a.png", "https://cdn.example/a.png"},
        {"http://cdn.example/a.png", "http://cdn.example/a.png"},
        {"httpx://cdn.example/a.png", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"data:image/png;base64,AAAA", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.logoUrl);
        const std::optional<QUrl> url = logoAddress(QString::fromUtf8(c.logoUrl), server);
        if (c.expected)
            EXPECT_EQ(url, QUrl(QString::fromUtf8(c.expected)));
        else
            EXPECT_EQ(url, std::nullopt);
    }
}

// Follows two profiles from the service's answer into the row maps, then checks that the active
// mark moves with the selection.
TEST(ProfilesView, RowsFollowTheListAndTheSelection)
{
    ProfilesRig rig;
    ProfilesView &view = rig.make();
    DJProfileEntry withWebsite = makeProfile(2, QStringLiteral("B"));
    // A single blank still counts as a website, so the row of this profile must report hasWebsite
    // as true.
    withWebsite.website = QStringLiteral(" ");
    withWebsite.logoUrl = QStringLiteral("/uploads/b.png");
    // The lambda captures by value, so it answers with the record as it stands here. The website
    // and logo have to be set before this line.
    rig.api.profiles = [=] { return QList<DJProfileEntry> {makeProfile(1, QStringLiteral("A")), withWebsite}; };
    // Nothing has been asked for yet, and the list already reports "empty" rather than "loading".
    EXPECT_EQ(view.listCase(), QStringLiteral("empty"));
    // No reply delay is set, so the answer arrives inside this call and the rows can be read on
    // the next line without moving the scheduler.
    view.loadProfiles();
    ASSERT_EQ(view.rows().size(), 2);
    const QVariantMap second = view.rows().at(1).toMap();
    EXPECT_TRUE(second.value("hasWebsite").toBool());
    EXPECT_EQ(second.value("socialText").toString(), QString());
    // The base address ends in a slash and the stored path starts with one, yet the joined address
    // holds just one between them.
    EXPECT_EQ(second.value("logoUrl").toString(), QStringLiteral("http://127.0.0.1:8080/uploads/b.png"));
    view.selectProfile(2);
    EXPECT_FALSE(view.rows().at(0).toMap().value("isActive").toBool());
    EXPECT_TRUE(view.rows().at(1).toMap().value("isActive").toBool());
    // Starting a new profile takes the active mark from row 2, although that profile stays in the
    // list.
    view.startNewProfile();
    EXPECT_FALSE(view.rows().at(1).toMap().value("isActive").toBool());
}

// Which editor shows after each step, and whether it is the same one.
TEST(ProfilesView, EditorIdentity)
{
    ProfilesRig rig;
    ProfilesView &view = rig.make();
    rig.api.profiles = [] {
        return QList<DJProfileEntry> {makeProfile(1, QStringLiteral("A")), makeProfile(2, QStringLiteral("B"))};
    };
    view.loadProfiles();
    // Loading the list selects nothing by itself, so the placeholder is still there.
    EXPECT_EQ(rig.editor(), nullptr);

    // The new-profile editor keeps its values (and PIN) when the plus is pressed again.
    view.startNewProfile();
    // A QPointer turns null when its object is deleted. The test can therefore hold on to an
    // editor that the view may replace.
    QPointer<ProfileEditPanel> fresh = rig.editor();
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->isNew());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{4}$")).match(fresh->djPin()).hasMatch());
    fresh->setProfileName(QStringLiteral("typed"));
    // The second press must return the same object. A rebuilt editor would lose the typed name and
    // draw another PIN.
    view.startNewProfile();
    EXPECT_EQ(rig.editor(), fresh.data());
    EXPECT_EQ(rig.editor()->profileName(), QStringLiteral("typed"));

    // A row click replaces it; the next plus starts a fresh one.
    view.selectProfile(1);
    QPointer<ProfileEditPanel> first = rig.editor();
    ASSERT_TRUE(first);
    // Holds whether the old editor is already deleted, which makes its pointer null, or still
    // awaits deletion at its old address.
    EXPECT_NE(first.data(), fresh.data());
    EXPECT_EQ(first->profileId(), 1);
    EXPECT_EQ(first->profileName(), QStringLiteral("A"));
    view.startNewProfile();
    // The empty name shows that the draft called "typed" was given up with the row click and is
    // not brought back.
    EXPECT_EQ(rig.editor()->profileName(), QString());

    // A reload keeps the selected profile's editor with the values as typed.
    view.selectProfile(1);
    first = rig.editor();
    first->setWebsite(QStringLiteral("typed.example"));
    // The reload delivers new records for the same ids. The editor is matched by its profile id
    // and not refilled, so the typed website survives.
    view.loadProfiles();
    EXPECT_EQ(rig.editor(), first.data());
    EXPECT_EQ(first->website(), QStringLiteral("typed.example"));
    // Selecting the profile that is already selected must not rebuild its editor either.
    view.selectProfile(1);
    EXPECT_EQ(rig.editor(), first.data());

    // Another profile: another editor; closing: the placeholder.
    view.selectProfile(2);
    EXPECT_EQ(rig.editor()->profileId(), 2);
    // The editor asks to be closed and the view follows by clearing the selection too, so no row
    // stays marked without an editor.
    rig.editor()->cancel();
    EXPECT_EQ(rig.editor(), nullptr);
    EXPECT_EQ(view.selectedProfileId(), std::nullopt);

    // A selection without a listed profile shows the placeholder.
    view.selectProfile(99);
    EXPECT_EQ(rig.editor(), nullptr);
}

// Walks through a create in two steps of 100 ms: the create's reply selects id 41 and starts a
// reload, and the reload's reply brings the record that the editor needs.
TEST(ProfilesView, CreateShowsThePlaceholderUntilTheReloadListsTheProfile)
{
    ProfilesRig rig;
    ProfilesView &view = rig.make();
    QList<DJProfileEntry> listed;
    // Captured by reference, so assigning to the list later changes what the next load is told.
    rig.api.profiles = [&] { return listed; };
    view.loadProfiles();
    view.startNewProfile();
    ProfileEditPanel *editor = rig.editor();
    editor->setProfileName(QStringLiteral("DJ New"));
    // Set after the first load, which was thus answered at once. From here on the create and the
    // reload each wait 100 ms.
    rig.api.replyDelay = 100ms;
    editor->save();
    // Must come before the advance, since the reload is sent as soon as the create is answered and
    // would otherwise fetch the empty list.
    listed = {makeProfile(41, QStringLiteral("DJ New"))}; // stored by the service
    rig.app.scheduler->advance(100ms); // the create
    // Created: the placeholder while the reload runs.
    EXPECT_EQ(rig.editor(), nullptr);
    // The id is selected before the list knows it. A selection without a listed record shows the
    // placeholder, which is why no editor is there yet.
    EXPECT_EQ(view.selectedProfileId(), std::optional<qint64>(41));
    EXPECT_EQ(view.successMessage(), localizedString(QStringLiteral("profiles_created")).arg(QStringLiteral("DJ New")));
    rig.app.scheduler->advance(100ms); // the reload
    ASSERT_TRUE(rig.editor());
    EXPECT_EQ(rig.editor()->profileId(), 41);
    EXPECT_TRUE(view.rows().at(0).toMap().value("isActive").toBool());
    ASSERT_EQ(rig.api.sent.size(), 1);
    // The record goes out with id 0, as the service gives the real one, and without a logo address
    // because no logo was picked.
    EXPECT_EQ(rig.api.sent.at(0).id, 0);
    EXPECT_EQ(rig.api.sent.at(0).logoUrl, QString());
}

// Closing the new-profile editor while its save runs: the save still ends
// and the stored profile becomes the selected one.
TEST(ProfilesView, ASaveOutlivesItsClosedEditor)
{
    ProfilesRig rig;
    ProfilesView &view = rig.make();
    // Already lists id 41, but the view has not loaded yet. The record reaches it only through the
    // reload that follows the save.
    rig.api.profiles = [] { return QList<DJProfileEntry> {makeProfile(41, QStringLiteral("Late"))}; };
    view.startNewProfile();
    QPointer<ProfileEditPanel> editor = rig.editor();
    editor->setProfileName(QStringLiteral("Late"));
    rig.api.replyDelay = 100ms;
    editor->save();
    // The create is still waiting for its reply here, so closing the editor must not take the
    // running save with it.
    editor->cancel();
    EXPECT_FALSE(view.isCreatingNew());
    EXPECT_EQ(rig.editor(), nullptr);
    // The first step answers the create and starts the reload, the second answers the reload.
    rig.app.scheduler->advance(100ms);
    rig.app.scheduler->advance(100ms);
    EXPECT_EQ(view.selectedProfileId(), std::optional<qint64>(41));
    ASSERT_TRUE(rig.editor());
    EXPECT_EQ(rig.editor()->profileId(), 41);
}

// The record and its new logo belong together: a save goes on to the upload
// whatever the DJ does while the service answers, and a screen shown
// meanwhile is busy until it ends, then lists the stored profile with its logo.
TEST(ProfilesView, ASaveUploadsItsLogoWhateverTheDJDoesMeanwhile)
{
    // What happens between the press on save and the service's first reply. Each choice runs for a
    // new and for a stored profile, which makes eight cases.
    enum class Meanwhile { nothing, closeEditor, leaveScreen, leaveAndComeBack };
    const struct {
        const char *name;
        Meanwhile meanwhile;
    } cases[] = {
        {"nothing", Meanwhile::nothing},
        {"close the editor", Meanwhile::closeEditor},
        {"leave the screen", Meanwhile::leaveScreen},
        {"leave the screen and come back", Meanwhile::leaveAndComeBack},
    };
    for (const bool isNew : {true, false}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (isNew ? ", new profile" : ", stored profile"));
            // Built anew for each case, so that calls, delays and a destroyed view do not reach
            // into the next one.
            ProfilesRig rig;
            ProfilesView &view = rig.make();
            QList<DJProfileEntry> listed;
            if (!isNew)
                listed = {makeProfile(7, QStringLiteral("Stored"))};
            rig.api.profiles = [&listed] { return listed; };
            // Plays the service's part: gives the record id 41 and stores it, so that the upload
            // and later loads find it.
            rig.api.create = [&listed](DJProfileEntry p) {
                p.id = 41;
                listed.append(p);
                return ApiResult<DJProfileEntry>(p);
            };
            rig.api.upload = [&listed](qint64 id) {
                const QString url = QStringLiteral("http://img/logo-%1.png").arg(id);
                for (DJProfileEntry &p : listed) {
                    if (p.id == id)
                        p.logoUrl = url;
                }
                return ApiResult<QString>(url);
            };
            view.loadProfiles();
            if (isNew)
                view.startNewProfile();
            else
                view.selectProfile(7);
            ASSERT_TRUE(rig.editor());
            rig.editor()->setProfileName(QStringLiteral("DJ Logo"));
            // Having logo bytes is what adds the upload to the save. The hex escape ends before
            // the P, which is no hex digit, so these are four bytes.
            rig.editor()->setLogoData(QByteArrayLiteral("\x89PNG"));
            rig.api.calls.clear();
            rig.api.replyDelay = 100ms;
            rig.editor()->save();

            // Declared after the rig and so destroyed before it, while the actions, calls and
            // scheduler it was handed still exist.
            std::unique_ptr<ProfilesView> shownAgain;
            switch (c.meanwhile) {
            case Meanwhile::nothing:
                break;
            case Meanwhile::closeEditor:
                rig.editor()->cancel();
                break;
            case Meanwhile::leaveScreen:
                // Destroys the screen along with its editor. The reference named view is not valid
                // after this, which is why the checks at the end ask rig.view first.
                rig.view.reset();
                break;
            case Meanwhile::leaveAndComeBack:
                rig.view.reset();
                shownAgain = std::make_unique<ProfilesView>();
                rig.app.handTo(*shownAgain);
                // The second showing gets the same actions object as the first. Through it the new
                // screen learns that a save is still running.
                shownAgain->setActions(&rig.actions);
                shownAgain->setApi(&rig.api);
                shownAgain->setScheduler(rig.app.scheduler.get());
                // This load is sent before the upload, so its answer cannot hold the new logo. The
                // row check below passes only if the screen loads again once the save has ended.
                shownAgain->loadProfiles();
                if (isNew)
                    shownAgain->startNewProfile();
                else
                    shownAgain->selectProfile(7);
                break;
            }
            rig.app.scheduler->advance(100ms); // the create or update, and the list
            if (shownAgain) {
                // The other showing's save still runs: this one's editor waits.
                ASSERT_TRUE(shownAgain->editor());
                // A new profile without a name could not be saved anyway. With a name typed, the
                // refusal below can come only from the running save.
                shownAgain->editor()->setProfileName(QStringLiteral("Other"));
                EXPECT_FALSE(shownAgain->editor()->canSave());
            }
            // Leaves ample time for the upload and the reload after it, which wait 100 ms each.
            rig.app.scheduler->advance(1s);

            const QString id = isNew ? QStringLiteral("41") : QStringLiteral("7");
            // Loads are filtered out, because their number differs from case to case. What remains
            // is the order of the saving calls.
            const QStringList saves = rig.api.calls.filter(QRegularExpression(QStringLiteral("^(create|update|upload)Profile")));
            EXPECT_EQ(saves.mid(0, 2), (QStringList {isNew ? QStringLiteral("createProfile") : QStringLiteral("updateProfile 7"),
                                                     QStringLiteral("uploadProfileLogo ") + id}));
            // Catches a third saving call, such as a repeated upload, and prints the calls when it
            // fails.
            EXPECT_EQ(saves.size(), 2) << saves.join(QLatin1Char(',')).toStdString();
            if (shownAgain) {
                ASSERT_TRUE(shownAgain->editor());
                EXPECT_TRUE(shownAgain->editor()->canSave());
                const QVariantMap row = shownAgain->rows().last().toMap();
                EXPECT_EQ(row.value("logoUrl").toString(), QStringLiteral("http://img/logo-%1.png").arg(id));
            }
            // Empty in both cases that leave the screen, where there is no first view left to ask.
            if (rig.view) {
                EXPECT_EQ(view.profiles().last().logoUrl, QStringLiteral("http://img/logo-%1.png").arg(id));
                // For the stored profile the fake's list still says "Stored", so the name in this
                // line has to come from the saved record and not from the list.
                EXPECT_EQ(view.successMessage(),
                          localizedString(isNew ? QStringLiteral("profiles_created") : QStringLiteral("profiles_updated"))
                              .arg(QStringLiteral("DJ Logo")));
            }
        }
    }
}

// Overlapping loads: only the newest one writes the list and ends the busy flag.
TEST(ProfilesView, TheNewestLoadDecides)
{
    ProfilesRig rig;
    ProfilesView &view = rig.make();
    int answer = 0;
    rig.api.profiles = [&] {
        // Counts calls, not replies: the first load is given one profile and the second two,
        // although the second is answered first.
        ++answer;
        return answer == 1 ? QList<DJProfileEntry> {makeProfile(1, QStringLiteral("old"))}
                           : QList<DJProfileEntry> {makeProfile(1, QStringLiteral("old")), makeProfile(2, QStringLiteral("new"))};
    };
    // One delay for each call in turn, so the first load takes 300 ms and the second 100 ms.
    rig.api.delays = {300ms, 100ms};
    view.loadProfiles();
    view.loadProfiles();
    EXPECT_EQ(view.listCase(), QStringLiteral("loading"));
    rig.app.scheduler->advance(100ms); // the newer reply
    // The busy flag ends with the newest load even though the older reply is still on its way.
    EXPECT_FALSE(view.isLoading());
    EXPECT_EQ(view.profiles().size(), 2);
    rig.app.scheduler->advance(200ms); // the older one, late: dropped
    EXPECT_EQ(view.profiles().size(), 2);
}

// Goes through a failed delete of the selected profile, a successful delete of another one, and a
// failed load afterwards, and checks what stays on screen each time.
TEST(ProfilesView, DeleteAndItsFailure)
{
    ProfilesRig rig;
    ProfilesView &view = rig.make();
    QList<DJProfileEntry> listed {makeProfile(1, QStringLiteral("A")), makeProfile(2, QStringLiteral("B"))};
    rig.api.profiles = [&] { return listed; };
    view.loadProfiles();
    view.selectProfile(1);
    // Only opens the question and fixes which profile it is about. No call goes out before
    // confirmDelete().
    view.requestDelete(1);
    EXPECT_TRUE(view.showDeleteConfirmation());
    EXPECT_EQ(view.deleteMessage(), localizedString(QStringLiteral("profiles_delete_message")).arg(QStringLiteral("A")));

    // The selected profile's editor closes at once; a failed delete keeps the profile.
    rig.api.remove = [](qint64) { return ApiStatus(APIError::serverError(500)); };
    rig.api.replyDelay = 50ms;
    view.confirmDelete();
    // Closed before the reply has arrived, as the scheduler has not moved yet.
    EXPECT_EQ(rig.editor(), nullptr);
    rig.app.scheduler->advance(50ms);
    EXPECT_EQ(view.errorMessage(), failureText(APIError::serverError(500)));
    EXPECT_EQ(view.profiles().size(), 2);
    // The failure does not bring the selection back, so the profile is listed again without an
    // open editor.
    EXPECT_EQ(view.selectedProfileId(), std::nullopt);

    // Deleting another profile keeps the shown editor.
    view.selectProfile(1);
    // Kept to compare identity at the end: the reload after the delete must leave this very editor
    // in place.
    ProfileEditPanel *shown = rig.editor();
    rig.api.remove = [&](qint64 id) {
        // Removes the record from the service's side, so the shorter list reaches the view through
        // the reload.
        listed.removeIf([id](const DJProfileEntry &p) { return p.id == id; });
        return ApiStatus(Done {});
    };
    view.requestDelete(2);
    view.confirmDelete();
    // The first step answers the delete, the second the reload it starts.
    rig.app.scheduler->advance(50ms);
    rig.app.scheduler->advance(50ms);
    EXPECT_EQ(view.successMessage(), localizedString(QStringLiteral("profiles_deleted")).arg(QStringLiteral("B")));
    EXPECT_EQ(view.errorMessage(), QString()); // cleared by the reload
    EXPECT_EQ(view.profiles().size(), 1);
    EXPECT_EQ(rig.editor(), shown);

    // A later failed load keeps the success line beside the error.
    rig.api.profiles = [] { return ApiResult<QList<DJProfileEntry>>(APIError::serverError(503)); };
    view.loadProfiles();
    rig.app.scheduler->advance(50ms);
    EXPECT_FALSE(view.successMessage().isEmpty());
    EXPECT_FALSE(view.errorMessage().isEmpty());
    // A failed load leaves the last good list standing instead of emptying it.
    EXPECT_EQ(view.profiles().size(), 1);
}

// Without its calls (a wiring fault, logged) each action says "not available":
// the load ends, no editor opens, nothing is deleted.
TEST(ProfilesView, ActionsWithoutTheCallsSayNotAvailable)
{
    const struct {
        const char *name;
        std::function<void(ProfilesView &)> act;
    } actions[] = {
        {"load", [](ProfilesView &view) { view.loadProfiles(); }},
        {"new profile", [](ProfilesView &view) { view.startNewProfile(); }},
        {"delete",
         [](ProfilesView &view) {
             // The question has to be opened first, because confirmDelete() acts on the profile
             // named there.
             view.requestDelete(1);
             view.confirmDelete();
         }},
    };
    for (const auto &a : actions) {
        SCOPED_TRACE(a.name);
        ProfilesRig rig;
        ProfilesView &view = rig.make();
        rig.api.profiles = [] { return QList<DJProfileEntry> {makeProfile(1, QStringLiteral("A"))}; };
        // Loaded while the calls are still in place. The list of one and the empty error line are
        // the baseline for the checks after the calls are taken away.
        view.loadProfiles();
        ASSERT_EQ(view.profiles().size(), 1);
        ASSERT_EQ(view.errorMessage(), QString());
        view.setApi(nullptr);
        a.act(view);
        EXPECT_EQ(view.errorMessage(), ui::notAvailableText());
        EXPECT_FALSE(view.isLoading());
        EXPECT_EQ(rig.editor(), nullptr);
        // The list from before survives each of the three actions.
        EXPECT_EQ(view.profiles().size(), 1);
    }
}

// The editor's save: update without and with a logo, the feedback, failures.
TEST(ProfileEditPanel, SaveSequences)
{
    ProfilesRig rig;
    // Needed for the scheduler and the clock of the fake calls. The view it also makes plays no
    // part, as the editors below are built directly.
    rig.make();
    DJProfileEntry stored = makeProfile(7, QStringLiteral("Stored"));
    stored.logoUrl = QStringLiteral("/uploads/old.png");
    stored.djPin = QString();
    QList<DJProfileEntry> saved;
    ProfileActions saves; // no screen follows these
    {
        ProfileEditPanel editor(stored, QStringLiteral("http://host"), rig.api, saves, rig.app.scheduler.get());
        EXPECT_EQ(editor.djPin(), QString()); // no PIN made up for a stored profile
        EXPECT_EQ(editor.existingLogoUrl(), QStringLiteral("http://host/uploads/old.png"));
        // The lambda writes into the list above for as long as the editor lives, so that list is
        // declared before the editor.
        QObject::connect(&editor, &ProfileEditPanel::saved, [&](const DJProfileEntry &p) { saved << p; });
        editor.setLink(QStringLiteral("tipCustomLabel"), QStringLiteral("Coffee"));
        editor.save();
        // Replies come at once here, so the save has ended when save() returns. Without new logo
        // bytes there is no upload.
        EXPECT_EQ(rig.api.calls, QStringList {QStringLiteral("updateProfile 7")});
        // The address goes back as it was stored, not in the full form that the editor shows.
        EXPECT_EQ(rig.api.sent.at(0).logoUrl, QStringLiteral("/uploads/old.png"));
        EXPECT_EQ(rig.api.sent.at(0).tipSettings.customLabel, QStringLiteral("Coffee"));
        ASSERT_EQ(saved.size(), 1);
        EXPECT_TRUE(editor.savedFeedback());
        EXPECT_FALSE(editor.isSaving());
        // The feedback lasts 1500 ms: still there at 1499, gone one step later.
        rig.app.scheduler->advance(1499ms);
        EXPECT_TRUE(editor.savedFeedback());
        rig.app.scheduler->advance(1ms);
        EXPECT_FALSE(editor.savedFeedback());

        // With a logo: the update first, then the upload; the record carries its address.
        rig.api.calls.clear();
        editor.setLogoData(QByteArrayLiteral("\x89PNG"));
        editor.save();
        EXPECT_EQ(rig.api.calls, (QStringList {QStringLiteral("updateProfile 7"), QStringLiteral("uploadProfileLogo 7")}));
        // One more report and not two: the editor waits for the upload and then reports the
        // finished record once.
        ASSERT_EQ(saved.size(), 2);
        EXPECT_EQ(saved.at(1).logoUrl, QStringLiteral("http://img/logo-7.png"));

        // A failed update: the error shows, the values stay, nothing is reported.
        rig.api.update = [](DJProfileEntry) { return ApiResult<DJProfileEntry>(APIError::serverError(500)); };
        editor.setProfileName(QStringLiteral("Kept"));
        editor.save();
        EXPECT_EQ(editor.errorMessage(), failureText(APIError::serverError(500)));
        EXPECT_EQ(editor.profileName(), QStringLiteral("Kept"));
        // Still the two reports from before, as a failed save must not look like a stored one.
        EXPECT_EQ(saved.size(), 2);
    }

    // A create whose upload fails: the retry updates the created record and uploads again.
    rig.api.calls.clear();
    rig.api.update = [](DJProfileEntry p) { return ApiResult<DJProfileEntry>(p); };
    int uploads = 0;
    rig.api.upload = [&](qint64 id) {
        // Fails the first upload and lets the later ones through, which sets up the retry.
        return ++uploads == 1 ? ApiResult<QString>(APIError::serverError(502))
                              : ApiResult<QString>(QStringLiteral("http://img/%1.png").arg(id));
    };
    ProfileEditPanel fresh(std::nullopt, QStringLiteral("http://host"), rig.api, saves, rig.app.scheduler.get());
    QObject::connect(&fresh, &ProfileEditPanel::saved, [&](const DJProfileEntry &p) { saved << p; });
    // An empty name blocks saving. The single blank set next is enough to allow it, since the name
    // is not trimmed.
    EXPECT_FALSE(fresh.canSave());
    fresh.setProfileName(QStringLiteral(" "));
    EXPECT_TRUE(fresh.canSave());
    fresh.setLogoData(QByteArrayLiteral("\x89PNG"));
    fresh.save();
    EXPECT_EQ(fresh.errorMessage(), failureText(APIError::serverError(502)));
    // The create went through but the upload did not, so the save counts as failed and nothing is
    // reported yet.
    EXPECT_EQ(saved.size(), 2);
    // The editor has kept id 41 and the logo bytes. A second create at this point would leave two
    // records for one profile.
    fresh.save();
    EXPECT_EQ(rig.api.calls, (QStringList {QStringLiteral("createProfile"), QStringLiteral("uploadProfileLogo 41"),
                                           QStringLiteral("updateProfile 41"), QStringLiteral("uploadProfileLogo 41")}));
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved.at(2).id, 41);
    EXPECT_EQ(saved.at(2).logoUrl, QStringLiteral("http://img/41.png"));
    EXPECT_EQ(fresh.errorMessage(), QString());
}

// Checks the shape of the drawn PINs and that they vary. The length is tested on each draw, so a
// number below 1000 would need its leading zeros.
TEST(ProfileEditPanel, RandomPinsHaveFourDigits)
{
    QSet<QString> seen;
    // There are at most 10,000 PINs of four digits. 2000 even draws give roughly 1800 different
    // ones, so the limit of 1000 is far enough away not to fail by chance.
    for (int i = 0; i < 2000; ++i) {
        const QString pin = randomProfilePin();
        ASSERT_EQ(pin.size(), 4) << pin.toStdString();
        ASSERT_TRUE(pin.at(0).isDigit() && pin.at(3).isDigit());
        seen.insert(pin);
    }
    EXPECT_GT(seen.size(), 1000); // drawn, not fixed
}
