/*
 * These tests set properties on single UI components in C++ and read the derived values back:
 * addresses, widths, symbols, signal counts. The tests share no objects, and tables of cases place
 * inputs on both sides of a threshold or fallback. Signal spies and log captures record only from
 * their construction on, so where they are created decides what a test counts. Only the last drag
 * test shows a window, because the ownership it checks needs a real one.
 */
#include "ui/EmojiField.h"
#include "ui/EmojiPickerView.h"
#include "ui/FloatingParticlesView.h"
#include "ui/GuestPresenceView.h"
#include "ui/JKDragHelper.h"
#include "ui/QuickTip.h"
#include "ui/StreamingServiceBadge.h"
#include "ui/TrackVoteBar.h"
#include "Waits.h"

#include "model/AppSettings.h"
#include "platform/Log.h"

#include <QDrag>
#include <QMimeData>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::ui;

// The locale is cut down to a language: "en_GB" gives "en", while "fr_FR" and an empty locale both
// fall back to "de".
TEST(QuickTip, HelpAddressByAnchorAndLocale)
{
    struct Case {
        const char *name;
        // The optional keeps two cases apart: nullopt means no help at all and gives an empty URL,
        // while an empty string gives the help page without a fragment.
        std::optional<QString> anchor;
        const char *locale;
        const char *lang;
        const char *fragment; // nullptr: no fragment
    };
    const Case cases[] = {
        {"English", QStringLiteral("requests"), "en_GB", "en", "requests"},
        {"French", QStringLiteral("requests"), "fr_FR", "de", "requests"},
        {"German", QStringLiteral("stats"), "de", "de", "stats"},
        {"no language", QStringLiteral("ads"), "", "de", "ads"},
        {"empty anchor", QString(), "en", "en", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url = QuickTip::helpAddress(c.anchor, QString::fromLatin1(c.locale));
        ASSERT_TRUE(url.isValid());
        // The host is compared with the configured base URL rather than a literal, so moving the
        // site does not break this test.
        EXPECT_EQ(url.host(), QUrl(AppSettings::productionBaseURL()).host());
        EXPECT_EQ(url.path(), QStringLiteral("/help"));
        EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("lang")), QString::fromLatin1(c.lang));
        // Checked apart from the text, since QUrl::fragment() is empty both for a missing fragment
        // and for a bare "#".
        EXPECT_EQ(url.hasFragment(), c.fragment != nullptr);
        if (c.fragment) {
            EXPECT_EQ(url.fragment(), QString::fromLatin1(c.fragment));
        }
    }
    EXPECT_TRUE(QuickTip::helpAddress(std::nullopt, QStringLiteral("en")).isEmpty());
}

// A tip with a help anchor but no details stays folded when toggled, though its help address is
// already there.
TEST(QuickTip, UnfoldsOnlyWithDetails)
{
    QuickTip tip;
    tip.setText(QStringLiteral("tip_requests"));
    tip.setHelpAnchor(QStringLiteral("requests"));
    tip.toggle();
    EXPECT_FALSE(tip.expanded());
    EXPECT_FALSE(tip.helpUrl().isEmpty());

    tip.setDetails(QStringLiteral("tip_requests_details"));
    // Created after the first toggle and after setDetails(), so the count of 2 covers exactly one
    // unfolding and one folding.
    QSignalSpy expanded(&tip, &QuickTip::expandedChanged);
    tip.toggle();
    EXPECT_TRUE(tip.expanded());
    tip.toggle();
    EXPECT_FALSE(tip.expanded());
    EXPECT_EQ(expanded.count(), 2);

    // An invalid QVariant takes the anchor away again, and the help address goes with it.
    tip.setHelpAnchor(QVariant());
    EXPECT_TRUE(tip.helpUrl().isEmpty());
}

// The width is the share of up votes, at least 2 pt once there is any vote: 3 up and 1 down give 3
// / 4 * 100 = 75. The minimum depends on the total, so 0:5 still gets 2, while 0:0 has no share to
// divide and stays 0.
TEST(TrackVoteBar, UpShareWidth)
{
    struct Case {
        qint64 up, down;
        double width; // on a 100 pt bar
        bool hasVotes;
    };
    const Case cases[] = {
        {0, 0, 0, false},   // grey bar only
        {0, 5, 2, true},    // a 2 pt sliver
        {3, 1, 75, true},
        {4, 0, 100, true},
        {1, 999, 2, true},  // 0.1 pt rounds up to the sliver
    };
    for (const Case &c : cases) {
        TrackVoteBar bar;
        bar.setUp(c.up);
        bar.setDown(c.down);
        EXPECT_EQ(bar.hasVotes(), c.hasVotes) << c.up << ":" << c.down;
        EXPECT_DOUBLE_EQ(bar.upWidth(100), c.width) << c.up << ":" << c.down;
    }
}

// Both conditions must hold: at least 50 guests in total and at least one active. 49/30 fails only
// the first and 50/0 only the second; 50/1 is the smallest pair that shows the breakdown.
TEST(GuestPresenceView, BreakdownFromFiftyGuestsWithAnActiveOne)
{
    struct Case {
        qint64 total, active;
        bool shows;
    };
    for (const Case &c : {Case {49, 30, false}, Case {50, 0, false}, Case {50, 1, true}, Case {1200, 800, true}}) {
        GuestPresenceView presence;
        presence.setTotal(c.total);
        presence.setActive(c.active);
        EXPECT_EQ(presence.showsBreakdown(), c.shows) << c.total << "/" << c.active;
    }
}

// The expected counts add up over the whole test: picking the same emoji adds 1, picking another
// adds 2, and setting the text adds 1, which gives 1, 3 and 4.
TEST(EmojiField, ChangeReportsForTypingAndPicks)
{
    EmojiField field;
    field.setEmoji(QStringLiteral("🎉"));
    // Attached after the first setEmoji(), because setting a new text reports too and would shift
    // every count below.
    QSignalSpy reported(&field, &EmojiField::changeReported);
    field.togglePicker();
    ASSERT_TRUE(field.showPicker());

    field.pick(QStringLiteral("🎉")); // the same: closes, reports once
    EXPECT_FALSE(field.showPicker());
    EXPECT_EQ(reported.count(), 1);

    // The previous pick closed the picker, so it has to be opened again before the next one.
    field.togglePicker();
    field.pick(QStringLiteral("🔥")); // another: replaces the whole text, reports twice
    EXPECT_EQ(field.emoji(), QStringLiteral("🔥"));
    EXPECT_EQ(reported.count(), 3);

    field.setEmoji(QStringLiteral("🔥x")); // typing
    EXPECT_EQ(reported.count(), 4);
    // The second pick closed the picker, and a change of the text does not open it again.
    EXPECT_FALSE(field.showPicker());
}

TEST(EmojiPickerView, EightyEntriesTenRows)
{
    const QStringList &emojis = EmojiPickerView::allEmojis();
    // An assertion rather than an expectation: the fixed indexes below would read past the end of
    // a shorter list.
    ASSERT_EQ(emojis.size(), 80);
    EXPECT_EQ(emojis.first(), QStringLiteral("🎉"));
    // Written as escapes because U+FE0F is invisible in an editor; an entry that lost it would
    // look the same here but compare unequal.
    EXPECT_EQ(emojis[9], QStringLiteral("\U0001F396\uFE0F"));
    EXPECT_EQ(emojis[43], QStringLiteral("\u2600\uFE0F"));
    EXPECT_EQ(emojis.last(), QStringLiteral("💞"));
    // removeDuplicates() changes the list in place and returns how many entries it removed, so it
    // works on a copy and 0 means that all entries differ.
    QStringList unique = emojis;
    EXPECT_EQ(unique.removeDuplicates(), 0);

    EmojiPickerView picker;
    // An entry must equal the whole selected text; a text that merely contains it twice selects
    // nothing.
    picker.setSelectedEmoji(QStringLiteral("🔥🔥"));
    EXPECT_EQ(std::count_if(emojis.begin(), emojis.end(), [&](const QString &e) { return picker.isSelected(e); }), 0);
    picker.setSelectedEmoji(QStringLiteral("\u2764\uFE0F"));
    EXPECT_EQ(std::count_if(emojis.begin(), emojis.end(), [&](const QString &e) { return picker.isSelected(e); }), 1);
}

TEST(FloatingParticles, RangesOfAllFourteen)
{
    // The extremes of every range: all lows, then all highs.
    for (const bool high : {false, true}) {
        // The layer takes its random source as a function of a range's two ends. Returning one end
        // makes every particle predictable, so the exact bounds can be compared.
        FloatingParticlesView layer([high](double low, double hi) { return high ? hi : low; });
        layer.generateParticles(900, 600);
        ASSERT_EQ(layer.particles().size(), 14);
        for (const auto &p : layer.particles()) {
            EXPECT_DOUBLE_EQ(p.size, high ? 6 : 2);
            EXPECT_DOUBLE_EQ(p.x, high ? 900 : 0);
            // At a height of 600 the target runs from 180 to 600.
            EXPECT_DOUBLE_EQ(p.targetY, high ? 600 : 180);
            EXPECT_DOUBLE_EQ(p.floatToY, high ? 240 : -20);
            EXPECT_DOUBLE_EQ(p.opacity, high ? 0.45 : 0.15);
            EXPECT_DOUBLE_EQ(p.duration, high ? 6 : 3);
        }
        // Made once: a resize does not make them again.
        const double firstX = layer.particles().first().x;
        // The pass with the highs is the telling one: made again at a width of 100, x would be 100
        // instead of 900. With the lows it is 0 either way.
        layer.generateParticles(100, 100);
        EXPECT_DOUBLE_EQ(layer.particles().first().x, firstX);
    }
    // A new layer is needed, since one that has its particles ignores later sizes. Without any
    // height the lowest target is 0.
    FloatingParticlesView flat([](double low, double) { return low; });
    flat.generateParticles(900, 0);
    EXPECT_DOUBLE_EQ(flat.particles().first().targetY, 0);
}

TEST(JKDragHelper, CopyOnlyFileDragAndRefusalWithoutAWindow)
{
    // The space and the umlaut show that the path survives its way through a file URL unchanged.
    const auto mime = JKDragHelper::mimeDataForFile(QStringLiteral("/music/Track Ä.mp3"));
    ASSERT_EQ(mime->urls().size(), 1);
    EXPECT_EQ(mime->urls().first().toLocalFile(), QStringLiteral("/music/Track Ä.mp3"));
    // Either value of the flag allows copying only, so a drop target is never offered a move of
    // the music file.
    EXPECT_EQ(JKDragHelper::sourceOperationMask(true), Qt::CopyAction);
    EXPECT_EQ(JKDragHelper::sourceOperationMask(false), Qt::CopyAction);

    // The capture has to exist before the call, or the refusal's log line would be missed.
    log::Capture capture;
    EXPECT_FALSE(JKDragHelper::performDragFromView(nullptr, QImage(), {}, QStringLiteral("/x.mp3")));
    EXPECT_TRUE(capture.contains(QStringLiteral("[JKDragHelper] FEHLER: dragImage: existiert NICHT")));
}

// The drag belongs to the window, not to the row it starts from (a live update
// may rebuild the rows while it runs), and Qt releases it once it has ended.
// The offscreen platform ends a drag at once, so this checks the ownership
// rather than a row removed mid-drag.
TEST(JKDragHelper, TheDragBelongsToTheWindowAndQtReleasesIt)
{
    QQuickWindow window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, jukora::test::kGiveUpMs));
    // Deleted by hand further down, as a rebuilt list would do it; until then the window's content
    // item is its parent.
    auto *row = new QQuickItem(window.contentItem());
    row->setSize(QSizeF(300, 40));

    log::Capture capture;
    // True means that the drag was run, not that anything took the file: the logged operation 0 is
    // Qt::IgnoreAction.
    EXPECT_TRUE(JKDragHelper::performDragFromView(row, JKDragHelper::labelImage(QStringLiteral("Artist – Title")), {},
                                                  QStringLiteral("/music/a.mp3")));
    EXPECT_TRUE(capture.contains(QStringLiteral("[JKDragHelper] Drag beendet — Operation: 0")));
    EXPECT_TRUE(row->findChildren<QDrag *>().isEmpty());
    // A QPointer turns null when its object is destroyed, so it can still be asked after the
    // deferred delete.
    const QPointer<QDrag> drag = window.findChild<QDrag *>();
    delete row; // a rebuilt row takes nothing of the drag with it
    // No event loop runs here, so objects released with deleteLater() would stay alive unless
    // their deferred deletes are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(drag.isNull());
    EXPECT_TRUE(window.findChildren<QDrag *>().isEmpty());
}

// Symbol and colour come from the exact service name, with "music.note" and "secondary" for
// unknown and empty ones. The tooltip is built from any name: underscores become spaces and each
// word gets one capital, so "DEEZER_hifi" reads "Deezer Hifi".
TEST(StreamingServiceBadge, SymbolColorAndTooltipByService)
{
    struct Case {
        const char *service;
        const char *symbol;
        const char *color;
        const char *tooltip;
    };
    const Case cases[] = {
        {"spotify", "s.circle.fill", "green", "Spotify"},
        {"Spotify", "music.note", "secondary", "Spotify"}, // names compare exactly
        {"beatport", "b.circle.fill", "green", "Beatport"},
        {"beatport_legacy", "b.circle.fill", "green", "Beatport Legacy"},
        {"tidal", "waveform", "teal", "Tidal"},
        {"apple_music", "applelogo", "pink", "Apple Music"},
        {"soundcloud", "cloud.fill", "orange", "Soundcloud"},
        {"DEEZER_hifi", "music.note", "secondary", "Deezer Hifi"},
        {"", "music.note", "secondary", ""},
    };
    // One badge goes through all cases, so each setService() must replace everything the previous
    // service left.
    StreamingServiceBadge badge;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.service);
        badge.setService(QString::fromUtf8(c.service));
        EXPECT_EQ(badge.symbol(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(badge.colorRole(), QString::fromUtf8(c.color));
        EXPECT_EQ(badge.tooltip(), QString::fromUtf8(c.tooltip));
    }
}
