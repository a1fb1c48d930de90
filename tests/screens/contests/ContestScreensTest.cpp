// The contests screen, the creation sheet and the detail: their rules, and
// their actions against the stand-in web service.

#include "ContestFixture.h"
#include "HoldingRelay.h"
#include "TestPreferences.h"

#include "screens/contests/ContestCreateSheet.h"
#include "screens/contests/ContestDesignEditorView.h"
#include "screens/contests/ContestDetailView.h"
#include "screens/contests/ContestView.h"
#include "webservice/ServerTarget.h"
#include "Waits.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace jukora;
using namespace jukora::contests;
using namespace jukora::contests::test;

// Spaces and tabs at the ends do not count, so "   " is an empty title while " Drink " is a valid
// one. The type is left at its default and no service is set, so nothing but these two fields can
// decide.
TEST(ContestCreateRules, OnlyTitleAndPrizeTrimmedOfSpacesAndTabsDecide)
{
    struct Case {
        const char *title;
        const char *prize;
        bool canCreate;
    };
    const Case cases[] = {
        {"Drink", "Cocktail", true},
        {" Drink ", "\tCocktail\t", true},
        {"   ", "Cocktail", false},
        {"Drink", " \t ", false},
        {"\n", "Cocktail", true}, // line breaks are not trimmed
        {"", "", false},
    };
    for (const Case &k : cases) {
        ContestCreateSheet sheet;
        sheet.m_title = QString::fromUtf8(k.title);
        sheet.m_prize = QString::fromUtf8(k.prize);
        EXPECT_EQ(sheet.canCreate(), k.canCreate) << '"' << k.title << "\" / \"" << k.prize << '"';
    }
}

// Works on contests put straight into the service, without any request.
TEST(ContestDetailRules, DrawButtonHintAndAnnouncement)
{
    webservice::APIClient client;
    ContestService service(client);
    struct Case {
        const char *type;
        qint64 count;
        bool canDraw;
        const char *hint;
    };
    // For bestMessage the hint is the same with 0 and with 5 entries, because the winner is picked
    // by hand in either case. A type the code does not know draws like a tombola once someone has
    // entered.
    const Case cases[] = {
        {"tombola", 0, false, "Noch keine Teilnehmer vorhanden."},
        {"tombola", 4, true, ""},
        {"bestMessage", 0, false, "Wähle einen Gewinner aus der Teilnehmerliste oben."},
        {"bestMessage", 5, false, "Wähle einen Gewinner aus der Teilnehmerliste oben."},
        {"somethingNew", 3, true, ""},
    };
    for (const Case &k : cases) {
        ContestDTO c;
        c.id = QStringLiteral("c1");
        c.type = QString::fromLatin1(k.type);
        c.participationCount = k.count;
        // Replaces the whole list, so the id "c1" can be used again for the next row of the table.
        service.setContests({c});
        ContestDetailView detail;
        detail.setService(&service);
        detail.setContestId(c.id);
        EXPECT_EQ(detail.canDraw(), k.canDraw) << k.type << ' ' << k.count;
        // An empty hint is compared as empty and not looked up; the others go through the same
        // localisation as the screen's text.
        const QString hint = *k.hint ? systemLocalizedString(QString::fromUtf8(k.hint)) : QString();
        EXPECT_EQ(detail.drawHint(), hint) << k.type << ' ' << k.count;
        EXPECT_EQ(detail.canPick(), c.type == QLatin1String("bestMessage"));
        // Set by hand to stand for a draw under way. It has to block the button even in the rows
        // where canDraw was true a moment before.
        detail.setFlag(&ContestDetailView::m_isDrawing, true);
        EXPECT_FALSE(detail.canDraw());
    }
    EXPECT_EQ(ContestDetailView::announcementText(QStringLiteral("Anna"), QStringLiteral("1x Cocktail")),
              QStringLiteral("🎉 Gewinner: Anna! Bitte an der Bar melden. Preis: 1x Cocktail"));
    // A name that looks like a format or markup stays as it is.
    EXPECT_EQ(ContestDetailView::announcementText(QStringLiteral("%1 <b>"), QStringLiteral("%2")),
              QStringLiteral("🎉 Gewinner: %1 <b>! Bitte an der Bar melden. Preis: %2"));
}

TEST(ContestDetailRules, OnlyWebLinksOpen)
{
    ContestDetailView detail;
    QList<QUrl> opened;
    // Takes the place of the system's opener: it notes the address and reports success, so no
    // browser starts and a false result can come only from the check before it.
    detail.setUrlOpener([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    struct Case {
        const char *link;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/verify/abc", true},
        {"HTTP://127.0.0.1:8080/verify/abc", true},
        {"file:///etc/passwd", false},
        {"jukora://spotify-callback?code=1", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"not a url", false},
    };
    for (const Case &k : cases)
        EXPECT_EQ(detail.openVerifyLink(QString::fromUtf8(k.link)), k.opens) << k.link;
    // The two accepted links reached the opener and the five refused ones never did.
    EXPECT_EQ(opened.size(), 2);
}

using ContestScreensTest = ContestFixture;

// The screen's event is the active one of the settings it was handed; it
// follows a switch and reads none once those settings are gone.
TEST(ContestViewSettings, EventIdFollowsTheActiveEvent)
{
    // Declared before the settings store and the view, so the storage below them outlives both.
    jukora::test::TestPreferences preferences;
    auto settings = std::make_unique<SettingsStore>(preferences.store());
    settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt-a"); });
    ContestView view;
    QSignalSpy changed(&view, &ContestView::eventIdChanged);
    view.setSettings(settings.get());
    EXPECT_EQ(view.eventId(), QStringLiteral("evt-a"));

    // Taken after setSettings, which may have signalled already, so the comparison below speaks
    // for the switch alone.
    const int before = changed.count();
    settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt-b"); });
    EXPECT_EQ(view.eventId(), QStringLiteral("evt-b"));
    EXPECT_GT(changed.count(), before);

    const int beforeGone = changed.count();
    // The settings go while the view still lives. The view has to let go of them and say so, or
    // the next eventId call would read a destroyed object.
    settings.reset();
    EXPECT_EQ(view.eventId(), QString());
    EXPECT_GT(changed.count(), beforeGone);
}

// Runs each form through the real request and reads the body back from the service's journal. That
// catches a key too many as well as one missing.
TEST_F(ContestScreensTest, CreateSendsTheKeysOfTheFormAndSelectsTheContest)
{
    struct Case {
        const char *name;
        int type;
        const char *emoji;
        const char *question; // typed into the quiz section
        QStringList extraKeys;
        const char *sentEmoji;
    };
    // In alphabetical order, as QJsonObject::keys() returns them. The expected list is sorted
    // again after the extra keys are added.
    const QStringList base {"description", "emoji", "eventId", "notifyAllOnWin", "prize", "title", "type"};
    // A question typed before the DJ changed the type is still sent: the row with type 4 expects
    // the same extra keys as the quiz. The two wrong answers stay empty in the form and their keys
    // are left out. An empty emoji becomes the gift, but a single space counts as an emoji and is
    // kept.
    const Case cases[] = {
        {"tombola", 0, "🎁", "", {}, "🎁"},
        {"empty emoji", 0, "", "", {}, "🎁"},
        {"a space as emoji", 0, " ", "", {}, " "},
        {"question left behind", 4, "⭐", "Wer?", {"triviaAnswer", "triviaQuestion"}, "⭐"},
        {"quiz", 2, "🎵", "Wer?", {"triviaAnswer", "triviaQuestion"}, "🎵"},
    };
    ContestView view;
    view.setService(m_contests.get());
    for (const Case &k : cases) {
        // Emptied for each case, so exactly one POST has to be found below.
        m_service.service().journal().clear();
        ContestCreateSheet sheet;
        sheet.setService(m_contests.get());
        sheet.setHost(&view);
        sheet.setEventId(eventId());
        sheet.setSelectedType(k.type);
        sheet.m_title = QStringLiteral(" Drink ");
        sheet.m_prize = QStringLiteral("Cocktail");
        sheet.m_emoji = QString::fromUtf8(k.emoji);
        // An empty question leaves both quiz fields as the sheet made them.
        if (*k.question) {
            sheet.m_triviaQuestion = QString::fromUtf8(k.question);
            sheet.m_triviaAnswer = QStringLiteral("Lina");
        }
        QSignalSpy closed(&sheet, &ContestCreateSheet::closeRequested);
        sheet.createContest();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isCreating(); }, jukora::test::kGiveUpMs)) << k.name;
        // The sheet asks to be closed once, and only a success does that; on a failure its error
        // message is printed here.
        ASSERT_EQ(closed.count(), 1) << k.name << ": " << sheet.errorMessage().toStdString();
        const auto sent = journal("POST", QStringLiteral("/api/dj/contests"));
        ASSERT_EQ(sent.size(), 1) << k.name;
        const QJsonObject body = bodyOf(sent.first());
        QStringList keys = body.keys();
        QStringList expected = base + k.extraKeys;
        expected.sort();
        EXPECT_EQ(keys, expected) << k.name;
        // The spaces that canCreate ignores are not removed from what is sent.
        EXPECT_EQ(body.value("title").toString(), QStringLiteral(" Drink ")) << k.name;
        EXPECT_EQ(body.value("emoji").toString(), QString::fromUtf8(k.sentEmoji)) << k.name;
        // An empty description goes out as an empty string; its key is among the base keys.
        EXPECT_EQ(body.value("description").toString(), QString()) << k.name;
        // At the top of the list and selected.
        EXPECT_EQ(view.selectedContestId(), m_contests->contests().first().id) << k.name;
        EXPECT_TRUE(view.hasSelectedContest());
    }
}

// Two requests from one sheet: the first is refused while the sheet is open, the second succeeds
// after the sheet is gone.
TEST_F(ContestScreensTest, CreateFailureShowsTheRefusalAndAClosedSheetStillListsItsContest)
{
    ContestView view;
    view.setService(m_contests.get());
    auto sheet = std::make_unique<ContestCreateSheet>();
    sheet->setService(m_contests.get());
    sheet->setEventId(eventId());
    // A quiz without question and answer is the way to get a refusal from the service.
    sheet->setSelectedType(int(ContestType::trivia));
    sheet->m_title = QStringLiteral("Quiz");
    sheet->m_prize = QStringLiteral("Shot");
    sheet->createContest();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isCreating(); }, jukora::test::kGiveUpMs));
    // The refusal in the interface language; the service's own words go to the log.
    EXPECT_EQ(sheet->errorMessage(), QStringLiteral("Der Server hat abgelehnt (Fehler 400).")) << sheet->errorMessage().toStdString();
    EXPECT_TRUE(m_contests->contests().isEmpty());

    // The DJ closes the sheet while the request runs.
    sheet->setHost(&view);
    sheet->setSelectedType(int(ContestType::tombola));
    // The old message has to vanish as soon as the new attempt starts. The check runs before the
    // event loop does, so no reply can have cleared it.
    sheet->createContest();
    EXPECT_TRUE(sheet->errorMessage().isEmpty());
    // Destroys the sheet with its request under way. What follows the reply may use the service
    // and the host, but nothing of the sheet.
    sheet.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_contests->contests().size() == 1; }, jukora::test::kGiveUpMs));
    // The host was set on the sheet before the request, and the new contest is still selected
    // there without the sheet.
    EXPECT_EQ(view.selectedContestId(), m_contests->contests().first().id);
}

// One view goes through the states in turn: empty, failed, filled, renamed, then one contest
// deleted. Later steps rely on the contests made earlier.
TEST_F(ContestScreensTest, ScreenListStatesRenameAndDelete)
{
    ContestView view;
    view.setService(m_contests.get());
    EXPECT_EQ(view.listState(), int(ContestView::ListState::empty));
    // An empty list after a failed load says why.
    m_app.tokens.bearer = QStringLiteral("not-a-token");
    // With the wrong token the load is refused. The list is as empty as before, so the state alone
    // tells "nothing there" from "could not load".
    QCoro::waitFor(view.load());
    EXPECT_EQ(view.listState(), int(ContestView::ListState::failed));
    EXPECT_FALSE(view.listError().isEmpty());
    // The app's own token has to be right again before the next load. The fixture's helpers pass
    // m_token themselves and do not depend on it.
    m_app.tokens.bearer = m_token;

    const QString b = makeContest(QStringLiteral("B"));
    const QString a = makeContest(QStringLiteral("A"));
    QCoro::waitFor(view.load());
    EXPECT_EQ(view.listState(), int(ContestView::ListState::list));
    // A reload with contests listed shows no indicator.
    QSignalSpy loading(&view, &ContestView::isLoadingChanged);
    QCoro::waitFor(view.load());
    EXPECT_EQ(loading.count(), 0);

    // Left-over text must not reach the next rename: starting one fills the field with the
    // contest's present title.
    view.setRenameText(QStringLiteral("typed earlier"));
    view.startRename(a);
    EXPECT_EQ(view.renameText(), QStringLiteral("A"));
    view.setRenameText(QStringLiteral(" \tNeu\t "));
    view.saveRename();
    // The field closes at once, while the new title waits for the service. " \tNeu\t " arrives
    // there as "Neu".
    EXPECT_TRUE(view.renamingContestId().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_contests->find(a)->title == QLatin1String("Neu"); }, jukora::test::kGiveUpMs));
    // Drops the successful rename, so that a "/meta" request found below could come only from the
    // blank title.
    m_service.service().journal().clear();
    view.startRename(a);
    view.setRenameText(QStringLiteral("   "));
    // A title of spaces ends the rename like a cancel: the field closes and the old title stays.
    view.saveRename();
    EXPECT_TRUE(view.renamingContestId().isEmpty());
    QTest::qWait(50); // a short look: nothing is sent
    EXPECT_TRUE(journal("PATCH", QStringLiteral("/meta")).isEmpty());

    activate(b);
    // The contest was started over plain HTTP, so the view knows of it only after this load. A
    // running contest cannot be deleted.
    QCoro::waitFor(view.load());
    EXPECT_FALSE(view.canDelete(b));
    EXPECT_TRUE(view.canDelete(a));
    // Selected first, so the deletion has a selection to clear. The wait below depends on that.
    view.setSelectedContestId(a);
    view.remove(a);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.selectedContestId().isEmpty(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(ids(), QStringList({b}));
}

TEST_F(ContestScreensTest, DrawOutlivesTheDetailAndAnnouncingWithoutEventShowsWhy)
{
    const QString id = makeContest(QStringLiteral("Tombola"));
    activate(id);
    // Tickets are numbered from 1 in the order of entry.
    EXPECT_EQ(enter(id, QStringLiteral("Anna")), 1);
    EXPECT_EQ(enter(id, QStringLiteral("Ben")), 2);
    ContestView view;
    view.setService(m_contests.get());
    QCoro::waitFor(view.load());

    // The DJ draws and selects another contest before the reply comes.
    auto gone = std::make_unique<ContestDetailView>();
    gone->setService(m_contests.get());
    gone->setHost(&view);
    gone->setContestId(id);
    ASSERT_TRUE(gone->canDraw());
    // The event loop does not run between the draw and the reset, so the reply is certain to find
    // the detail gone. The winner has to reach the service's list all the same.
    gone->drawWinner();
    gone.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_contests->find(id)->winner.has_value(); }, jukora::test::kGiveUpMs));

    ContestDetailView detail;
    detail.setService(m_contests.get());
    detail.setHost(&view);
    detail.setContestId(id);
    ASSERT_TRUE(detail.displayedWinner().has_value()); // the contest's, drawn in the detail that went
    // Copied, because the next draw replaces the winner.
    const QString winner = detail.displayedWinner()->guestName;

    // Of the two guests one has been drawn, and a repeated draw leaves that one out, so the other
    // has to come up.
    detail.drawWinner(); // someone else this time
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isDrawing(); }, jukora::test::kGiveUpMs));
    ASSERT_TRUE(detail.displayedWinner().has_value()) << detail.errorMessage().toStdString();
    EXPECT_NE(detail.displayedWinner()->guestName, winner);
    // The card and the service's list have to name the same person, or the next detail opened
    // would show someone else.
    EXPECT_EQ(m_contests->find(id)->winner->guestName, detail.displayedWinner()->guestName);

    // Without an active event nothing can be sent, and the DJ reads why.
    detail.setEventId(QString());
    // The request cannot be built without an event id. The failure shows in the detail's message
    // and not as a request.
    detail.announceWinner();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.errorMessage().isEmpty(); }, jukora::test::kGiveUpMs));
    // Cleared so that the empty message expected further down speaks for the second announcement.
    detail.setErrorMessage(QString());
    m_service.service().journal().clear();
    detail.setEventId(eventId());
    // A double click tells the guests once, and the DJ reads that it went out.
    detail.announceWinner();
    // The flag is up as soon as the call returns, before any reply. That is what makes the second
    // click do nothing.
    EXPECT_TRUE(detail.isAnnouncing());
    detail.announceWinner();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isAnnouncing(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(journal("POST", QStringLiteral("/broadcast")).size(), 1);
    EXPECT_TRUE(detail.errorMessage().isEmpty());
    EXPECT_EQ(detail.notice(), detail.text(QStringLiteral("contest_winner_announced")));
    // The guests get the same text that announcementText builds, with the prize makeContest gave
    // the contest.
    const QJsonObject sent = bodyOf(journal("POST", QStringLiteral("/broadcast")).first());
    EXPECT_EQ(sent.value("content").toString(),
              ContestDetailView::announcementText(detail.displayedWinner()->guestName, QStringLiteral("1x Cocktail")));

    // A new round moves the winner to the history and clears the card.
    detail.runNewRound();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isResetting(); }, jukora::test::kGiveUpMs));
    EXPECT_FALSE(detail.displayedWinner().has_value());
    // Two draws were made but one winner is in the history: the second draw replaced the first
    // winner, and the new round filed the one that stood at the end.
    EXPECT_EQ(m_contests->find(id)->winnersHistory->size(), 1);
    // The entries of the old round no longer count, so a draw in the new one needs new guests.
    EXPECT_EQ(m_contests->find(id)->participationCount, 0);
}

namespace {

// The bar staff mark a prize handed over on the win's check page.
int redeemWin(const QString &verifyUrl, const QString &pin)
{
    QNetworkAccessManager network;
    QNetworkRequest request {QUrl(verifyUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = network.post(request, "pin=" + pin.toUtf8());
    // Made after the post without risk of missing the signal: a reply finishes from the event
    // loop, which first runs in the wait.
    QSignalSpy done(reply, &QNetworkReply::finished);
    // On this path the reply is not deleted by hand; it belongs to the network manager and goes
    // with it.
    if (!done.wait(jukora::test::kGiveUpMs))
        return 0;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

} // namespace

// The winner card follows the service once the winner's state changes there,
// and a draw whose reply waits belongs to the contest and the round it was
// started for, whatever the DJ did meanwhile.
TEST_F(ContestScreensTest, TheWinnerCardFollowsTheServiceAndLateDrawsTheirRound)
{
    const QString id = makeContest(QStringLiteral("Tombola"));
    activate(id);
    enter(id, QStringLiteral("Anna"));
    enter(id, QStringLiteral("Ben"));
    ContestView view;
    view.setService(m_contests.get());
    QCoro::waitFor(view.load());

    // Drawn here, redeemed at the bar: "Status aktualisieren" shows it.
    {
        ContestDetailView detail;
        detail.setService(m_contests.get());
        detail.setHost(&view);
        detail.setContestId(id);
        detail.drawWinner();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isDrawing(); }, jukora::test::kGiveUpMs));
        ASSERT_TRUE(detail.displayedWinner().has_value()) << detail.errorMessage().toStdString();
        EXPECT_FALSE(detail.winnerMap().value("redeemed").toBool());
        // The redeeming goes straight to the service, past the app. The card cannot know of it
        // until the refresh below.
        ASSERT_EQ(redeemWin(detail.winnerMap().value("verifyUrl").toString(), QStringLiteral("2580")), 200);
        detail.refreshWinnerStatus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return detail.winnerMap().value("redeemed").toBool(); }, jukora::test::kGiveUpMs));
        // Clears the winner, so the cases below start without one. Cleo and Dan then give the new
        // round two entries to draw from.
        detail.runNewRound();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isResetting(); }, jukora::test::kGiveUpMs));
        enter(id, QStringLiteral("Cleo"));
        enter(id, QStringLiteral("Dan"));
        QCoro::waitFor(view.load());
    }

    // Sits between the app and the service and can keep replies back. It has to outlive the
    // rerouting, and it does: the guard is declared after it and so runs first, on an early return
    // as well.
    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });

    struct Case {
        const char *name;
        // What the DJ does while the draw's reply waits; the detail may go.
        std::function<void(std::unique_ptr<ContestDetailView> &)> meanwhile;
        bool winnerAfter; // the contest has a winner once all replies are in
    };
    // Leaving the screen needs a contest without a winner at its start: the wait below ends when
    // one appears, and an old one would end it at once.
    const Case cases[] = {
        {"leave the screen", [](auto &detail) { detail.reset(); }, true},
        {"start a new round",
         [](auto &detail) {
             // The reset completes while the draw's reply is still held, so the round has changed
             // by the time that reply arrives.
             detail->runNewRound();
             ASSERT_TRUE(QTest::qWaitFor([&] { return !detail->isResetting(); }, jukora::test::kGiveUpMs));
             ASSERT_TRUE(detail->errorMessage().isEmpty()) << detail->errorMessage().toStdString();
             EXPECT_FALSE(detail->displayedWinner().has_value());
         },
         false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A draw needs at least one entry. A case that started a new round leaves the count at 0,
        // so Eva enters before the next one.
        if (m_contests->find(id)->participationCount == 0) {
            enter(id, QStringLiteral("Eva"));
            QCoro::waitFor(view.load());
        }
        m_service.service().journal().clear();
        auto detail = std::make_unique<ContestDetailView>();
        detail->setService(m_contests.get());
        detail->setHost(&view);
        detail->setContestId(id);
        // The space after the path is the one before the protocol version in the request line, so
        // the text matches requests that end in "/draw". Others, such as the new round's, pass
        // through.
        relay.holdMatching("/draw ");
        detail->drawWinner();
        // Held bytes mean that the service has answered: the draw is done there, and only the app
        // does not know yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
        // May leave detail null, which is why it is tested before use from here on.
        k.meanwhile(detail);
        relay.release();
        // The draw ends with its reload of the list; a screen left meanwhile
        // shows nothing of it, so the contest itself tells.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // With the detail gone there is no flag to wait for, so the winner in the service's
            // list marks the end.
            return detail ? !detail->isDrawing() : m_contests->find(id)->winner.has_value();
        }, jukora::test::kGiveUpMs));
        // What the draw left, before anything is read from the service again:
        // a draw answered after a new round writes nothing into the new round.
        EXPECT_EQ(m_contests->find(id)->winner.has_value(), k.winnerAfter);
        if (detail)
            EXPECT_EQ(detail->displayedWinner().has_value(), k.winnerAfter);
        // Loads the service's own state over what the app holds. If the two disagreed, the same
        // check would now give another result than before.
        QCoro::waitFor(view.load());
        // A held reply must not make the app send the draw again.
        EXPECT_EQ(journal("POST", QStringLiteral("/draw")).size(), 1);
        EXPECT_EQ(m_contests->find(id)->winner.has_value(), k.winnerAfter);
        // A detail opened afterwards has no memory of the draw and shows what the list says.
        ContestDetailView shown;
        shown.setService(m_contests.get());
        shown.setContestId(id);
        EXPECT_EQ(shown.displayedWinner().has_value(), k.winnerAfter);
        if (detail)
            EXPECT_EQ(detail->displayedWinner().has_value(), k.winnerAfter);
    }
}

// The start/stop switch: one request per flip, the list follows the reply
// (starting one contest stops the other), a flip while a reply is on its way
// is not sent, and a refusal leaves the contest as it was.
TEST_F(ContestScreensTest, StartStopSwitchSendsOneRequestAndFollowsTheReply)
{
    const QString running = makeContest(QStringLiteral("Running"));
    const QString id = makeContest(QStringLiteral("Next"));
    activate(running);
    ContestView view;
    view.setService(m_contests.get());
    QCoro::waitFor(view.load());
    ASSERT_EQ(m_contests->activeContestId(), running);
    ContestDetailView detail;
    detail.setService(m_contests.get());
    detail.setHost(&view);
    detail.setContestId(id);
    // Drops the activation made in the setup, so that one "/activate" below is the switch's own.
    m_service.service().journal().clear();

    detail.toggleActive(true);
    // True right after the call: the flag goes up before the request is answered and guards
    // against further flips.
    EXPECT_TRUE(detail.isToggling());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isToggling(); }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(detail.errorMessage().isEmpty()) << detail.errorMessage().toStdString();
    const auto started = journal("PATCH", QStringLiteral("/activate"));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().path, QStringLiteral("/api/dj/contests/%1/activate").arg(id));
    // The app sends no stop for the contest that was running. The service stops it with the start
    // of the other, and the list has to show both changes.
    EXPECT_TRUE(journal("PATCH", QStringLiteral("/deactivate")).isEmpty());
    EXPECT_TRUE(m_contests->find(id)->isActive);
    EXPECT_FALSE(m_contests->find(running)->isActive);
    EXPECT_EQ(m_contests->activeContestId(), id);
    EXPECT_TRUE(detail.contestMap().value(QStringLiteral("isActive")).toBool());

    // Stop it with the reply held back; the DJ flips the switch twice more
    // while it waits.
    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    // Set up after the first flip, so that one ran directly and the requests from here on go
    // through the relay.
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    relay.hold();
    detail.toggleActive(false);
    // The service has handled the stop by now, while the app still waits for the reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
    detail.toggleActive(true);
    detail.toggleActive(false);
    QTest::qWait(50); // a short look: no more requests go out while one waits
    // The one stop is the held one, and the one start is from the first flip. The two flips in
    // between added nothing and are not made up for later either.
    EXPECT_EQ(journal("PATCH", QStringLiteral("/deactivate")).size(), 1);
    EXPECT_EQ(journal("PATCH", QStringLiteral("/activate")).size(), 1);
    EXPECT_TRUE(detail.isToggling());
    EXPECT_TRUE(m_contests->find(id)->isActive); // nothing changes before the reply
    relay.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isToggling(); }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(detail.errorMessage().isEmpty()) << detail.errorMessage().toStdString();
    EXPECT_FALSE(m_contests->find(id)->isActive);
    // Stopping a contest does not bring back the one that ran before it, so no contest is active
    // now.
    EXPECT_FALSE(m_contests->find(running)->isActive);
    EXPECT_TRUE(m_contests->activeContestId().isEmpty());
    EXPECT_FALSE(detail.contestMap().value(QStringLiteral("isActive")).toBool());

    // Deleted on the service meanwhile: the refusal shows and the list keeps
    // the contest stopped.
    ASSERT_EQ(m_service.call("DELETE", QStringLiteral("/api/dj/contests/%1").arg(id), {}, m_token).status / 100, 2);
    // The list was not reloaded, so the app still shows the contest and sends the start for it.
    detail.toggleActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isToggling(); }, jukora::test::kGiveUpMs));
    EXPECT_FALSE(detail.errorMessage().isEmpty());
    // Checked before the pointer is used: the refusal must not remove the contest from the list.
    ASSERT_TRUE(m_contests->find(id));
    EXPECT_FALSE(m_contests->find(id)->isActive);
    EXPECT_TRUE(m_contests->activeContestId().isEmpty());
}

// The detail works here without a host; the service and the contest's id are enough to pick a
// winner.
TEST_F(ContestScreensTest, BestMessageIsPickedByHand)
{
    const QString id = makeContest(QStringLiteral("Beste"), QStringLiteral("bestMessage"));
    activate(id);
    // For this type the answer is the guest's message. It comes back as the "content" of the
    // entry.
    enter(id, QStringLiteral("Anna"), QStringLiteral("Mehr Bass!"));
    enter(id, QStringLiteral("Ben"), QStringLiteral("Noch ein Lied"));
    QCoro::waitFor(m_contests->loadContests());
    ContestDetailView detail;
    detail.setService(m_contests.get());
    detail.setContestId(id);
    // Two entries are there, so it is the type and not an empty list that rules out the draw.
    EXPECT_FALSE(detail.canDraw());
    ASSERT_EQ(detail.entries().size(), 2);
    // The entries come in the order of entry: index 1 is Ben, with ticket 2.
    const QVariantMap ben = detail.entries().at(1).toMap();
    EXPECT_EQ(ben.value("content").toString(), QStringLiteral("Noch ein Lied"));
    // The localised text holds "%lld", which QString::arg() does not fill, so the number is put in
    // by replacing it.
    EXPECT_EQ(ben.value("ticketText").toString(), systemLocalizedString(QStringLiteral("# %lld")).replace(QLatin1String("%lld"), QStringLiteral("2")));
    detail.pickWinner(ben.value("id").toString());
    // Picking by hand uses the same busy flag as a draw.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isDrawing(); }, jukora::test::kGiveUpMs));
    ASSERT_TRUE(detail.displayedWinner().has_value()) << detail.errorMessage().toStdString();
    EXPECT_EQ(detail.displayedWinner()->guestName, QStringLiteral("Ben"));
    EXPECT_EQ(detail.winnerMap().value("redeemed").toBool(), false);

    // An id that is not among the entries ends in a message, and the winner chosen before stays on
    // the card.
    detail.pickWinner(QStringLiteral("no-such-entry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isDrawing(); }, jukora::test::kGiveUpMs));
    EXPECT_FALSE(detail.errorMessage().isEmpty());
    EXPECT_EQ(detail.displayedWinner()->guestName, QStringLiteral("Ben"));
}

// The editor keeps no design of its own: each pick goes into the design of the detail it is
// attached to. Mode 0 is the gradient, 1 the solid colour and 2 the dark background.
TEST(ContestDesignEditorRules, ModesSwatchesAndColorsWriteTheDetailsCopy)
{
    ContestDetailView detail;
    ContestDesignEditorView editor;
    editor.setDetail(&detail);
    ContestDesign teal;
    teal.backgroundStyle = AdBackground::gradient(AdGradientPreset::teal);
    detail.setDesign(teal);
    // Reads the design the detail has at this moment, so it comes after setDesign.
    editor.appeared();
    EXPECT_EQ(editor.bgMode(), 0);
    EXPECT_EQ(editor.selectedGradient(), QStringLiteral("teal"));
    EXPECT_EQ(detail.design(), teal); // opening writes nothing

    ContestDesign solid;
    solid.backgroundStyle = AdBackground::solidColor(QStringLiteral("#123456"));
    // A second pair of detail and editor, so that the first still has its teal gradient for the
    // picks at the end.
    ContestDetailView other;
    other.setDesign(solid);
    ContestDesignEditorView opened;
    opened.setDetail(&other);
    opened.appeared();
    EXPECT_EQ(opened.bgMode(), 1);
    EXPECT_EQ(opened.solidColor(), QStringLiteral("#123456"));
    EXPECT_EQ(opened.selectedGradient(), QString()); // no swatch outlined

    // A half-transparent pick is stored without its opacity.
    opened.pickSolidColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
    EXPECT_EQ(other.design().backgroundStyle, AdBackground::solidColor(QStringLiteral("#336699")));
    // Away and back: the picked colour is gone.
    opened.pickMode(0);
    EXPECT_EQ(opened.selectedGradient(), QStringLiteral("purple"));
    opened.pickMode(1);
    EXPECT_EQ(opened.solidColor(), QStringLiteral("#6B21A8"));
    opened.pickMode(2);
    EXPECT_EQ(other.design().backgroundStyle, AdBackground::dark());
    EXPECT_EQ(other.design().textColor, QStringLiteral("#FFFFFF")); // the rest stays

    // Four picks in a row on the first editor; the checks after them show that none undoes
    // another.
    editor.pickGradient(QStringLiteral("fire"));
    editor.pickFont(QStringLiteral("neon"));
    // An alpha of 10 is almost invisible, but the text still gets the full #FF0000. The accent
    // below is given in lower case and stored in upper case.
    editor.pickTextColor(QColor(255, 0, 0, 10));
    editor.pickAccentColor(QColor(QStringLiteral("#00ff00")));
    EXPECT_EQ(detail.design().backgroundStyle, AdBackground::gradient(AdGradientPreset::fire));
    EXPECT_EQ(detail.design().fontPreset, AdFontPreset::neon);
    EXPECT_EQ(detail.design().textColor, QStringLiteral("#FF0000"));
    EXPECT_EQ(detail.design().accentColor, QStringLiteral("#00FF00"));
    editor.pickFont(QStringLiteral("comic"));  // no such preset: nothing changes
    EXPECT_EQ(detail.design().fontPreset, AdFontPreset::neon);
}

TEST(ContestDesignEditorRules, PreviewGradientPerBackground)
{
    using G = ContestDetailView::PreviewGradient;
    // Has to be made from the fractions. QColor keeps 16 bits per channel: 0.04 becomes 2621,
    // while the nearest 8-bit value, 0x0A, becomes 2570, and the comparison would fail.
    const QColor deep = QColor::fromRgbF(0.04f, 0.04f, 0.08f);
    ContestDesign d;
    d.backgroundStyle = AdBackground::gradient(AdGradientPreset::midnight);
    const auto [first, second] = colors(AdGradientPreset::midnight);
    // The last field is true for a gradient preset and false for the solid and the dark
    // background.
    EXPECT_EQ(ContestDetailView::previewGradient(d), (G {first, second, true}));
    d.backgroundStyle = AdBackground::solidColor(QStringLiteral("#123456"));
    // A solid colour fills both ends, so the same drawing code gives an even surface.
    EXPECT_EQ(ContestDetailView::previewGradient(d), (G {QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56), false}));
    d.backgroundStyle = AdBackground::dark();
    EXPECT_EQ(ContestDetailView::previewGradient(d), (G {QColor(Qt::black), deep, false}));

    // Colours that do not parse draw black.
    ContestDetailView detail;
    // QColor itself knows the name "red", yet the preview does not take names and falls back to
    // black, as it does for an empty text.
    d.textColor = QStringLiteral("red");
    d.accentColor = QString();
    detail.setDesign(d);
    EXPECT_EQ(detail.preview().value("textColor").value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(detail.preview().value("accentColor").value<QColor>(), QColor(Qt::black));
}
