/*
 * Builds made-up requests, messages, contests and ads, puts them in front of what the live lists
 * hold, and later takes them out again. Each kind of sample carries a mark that removal looks for:
 * a negative id for requests and messages, an id prefix for contests, a remembered random id for
 * ads. Only the ad ids have to be written to the preferences, since the other marks can be
 * recognised without any memory. Loading and clearing both change the active flag last, so
 * listeners of its signal find the lists already edited.
 */
#include "DemoDataManager.h"
#include "model/Json.h"

#include "model/LocalizedString.h"

#include "live/MessageStore.h"
#include "live/RequestStore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace jukora::app {

// Restores the flag and the ad ids of an earlier run straight into the members, so no change
// signal is emitted here. Without a clock argument the system's UTC time is used.
DemoDataManager::DemoDataManager(platform::PreferencesHandle store, std::function<QDateTime()> now, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); })
{
    m_isDemoActive = m_store->boolean(QString::fromLatin1(kActiveKey)).value_or(false);
    if (const auto stored = m_store->bytes(QString::fromLatin1(kAdIdsKey))) {
        const QJsonDocument document = json::parseOrNull(*stored);
        // A document that holds no array yields an empty one, so the loop then adds nothing.
        // Entries that are not strings or do not parse as a UUID are skipped one by one, and the
        // valid ones beside them are kept.
        for (const QJsonValue &value : document.array()) {
            const QUuid id = QUuid::fromString(value.toString());
            if (value.isString() && !id.isNull())
                m_demoAdIds.insert(id);
        }
    }
}

DemoDataManager &DemoDataManager::shared()
{
    // Created at the first call and never deleted, so its destructor does not run among the static
    // objects at exit.
    static DemoDataManager *instance = new DemoDataManager(platform::PreferencesHandle::standard());
    return *instance;
}

// Converted to UTC first, so the ISO text ends in "Z": with the clock at 12:00 UTC, 45 minutes
// give a time of 11:15:00Z. The cast to qint64 comes before the multiplication, which therefore
// cannot overflow an int.
QString DemoDataManager::minutesAgo(int minutes) const
{
    return m_now().toUTC().addSecs(qint64(-minutes) * 60).toString(Qt::ISODate);
}

QString DemoDataManager::text(const char *key) const
{
    return localizedString(QString::fromLatin1(key), *m_store);
}

void DemoDataManager::makeSamples()
{
    // The optional request list doubles as the mark that all three sample lists are made.
    // Resetting it is what makes the next call build them again.
    if (m_requests)
        return;
    struct R {
        qint64 id;
        const char *title;
        const char *artist;
        double bpm;
        const char *key;
        qint64 votes;
        RequestStatus status;
        int minutes;
    };
    // Ids stay negative because clearDemoData finds requests by that alone. The order matters too:
    // the messages and the trivia contest below pick titles and artists by position in this table.
    static const R requests[] = {
        {-1, "Neon Tidepool", "Kalvo Reyne", 123, "C", 12, RequestStatus::played, 45},
        {-2, "Glass Meridian", "Orsa Vellin", 126, "F", 8, RequestStatus::confirmed, 20},
        {-3, "Quartz Lantern", "Mirek Dahlgren", 136, "Bm", 5, RequestStatus::pending, 10},
        {-4, "Paper Comets", "Lune Varga", 129, "Bm", 3, RequestStatus::pending, 8},
        {-5, "Tidal Arcade", "Brom Kessler", 125, "Am", 1, RequestStatus::declined, 15},
        {-6, "Ember Circuit", "Sava Quint", 138, "Dm", 6, RequestStatus::pending, 5},
        {-7, "Northern Relay", "Jurik Obel", 126, "Bb", 4, RequestStatus::confirmed, 12},
        {-8, "Copper Skyline", "Tessa Marlo", 137, "Am", 2, RequestStatus::pending, 2},
    };
    QList<MusicRequest> madeRequests;
    for (const R &r : requests) {
        MusicRequest request;
        request.id = r.id;
        request.trackId = r.id;
        request.title = QString::fromUtf8(r.title);
        request.artist = QString::fromUtf8(r.artist);
        request.bpm = r.bpm;
        request.keyNotation = QString::fromUtf8(r.key);
        request.voteCount = r.votes;
        request.status = r.status;
        request.createdAt = minutesAgo(r.minutes);
        request.confirmedAt = QString();
        // The guest's number is the id without its sign, so request -3 comes from guest 3.
        request.guestName = text("demo_guest_name").arg(-r.id);
        madeRequests.append(request);
    }

    struct M {
        qint64 id;
        QString content;
        bool isRead;
        int minutes;
        int guest;
    };
    // Not static, unlike the request table: the texts are looked up at each build and so can
    // change language. The fourth message names the request at index 2, "Quartz Lantern" with id
    // -3, and comes from guest 3, the same guest who made that request.
    const M messages[] = {
        {-1, text("demo_message_1"), true, 30, 2},
        {-2, text("demo_message_2"), true, 18, 5},
        {-3, text("demo_message_3"), true, 11, 9},
        {-4, text("demo_message_4").arg(madeRequests.at(2).title), false, 6, 3},
        {-5, text("demo_message_5"), false, 2, 7},
    };
    for (const M &m : messages) {
        GuestMessage message;
        message.id = m.id;
        message.content = m.content;
        message.isRead = m.isRead;
        message.createdAt = minutesAgo(m.minutes);
        message.guestName = text("demo_guest_name").arg(m.guest);
        message.sessionId = QStringLiteral("demo-%1").arg(m.guest);
        message.deviceId = QString();
        message.isDjReply = false;
        message.messageType = QStringLiteral("message");
        m_messages.append(message);
    }

    // Fills the fields the three contests share in form. The ids passed in must begin with
    // kContestPrefix, or clearDemoData would leave the contest in the list.
    const auto contest = [this](const char *id, const char *type, QString title, QString prize, QString description,
                                bool active, qint64 count, int minutes, QString emoji) {
        ContestDTO c;
        c.id = QString::fromLatin1(id);
        c.type = QString::fromLatin1(type);
        c.title = std::move(title);
        c.prize = std::move(prize);
        c.description = std::move(description);
        c.isActive = active;
        c.participationCount = count;
        c.currentRound = 1;
        c.createdAt = minutesAgo(minutes);
        c.emoji = std::move(emoji);
        c.notifyAllOnWin = false;
        return c;
    };
    m_contests.append(contest("demo-contest-1", "tombola", text("demo_contest_1_title"), text("demo_contest_1_prize"),
                              text("demo_contest_1_description"), false, 24, 60, QStringLiteral("\U0001F3AB")));
    ContestDTO trivia = contest("demo-contest-2", "trivia", text("demo_contest_2_title"), text("demo_contest_2_prize"),
                                text("demo_contest_2_description"), false, 12, 30, QStringLiteral("\U0001F3B5"));
    // Question and answer read the same request, index 1, so they agree even if the table changes:
    // "Glass Meridian" is asked about and "Orsa Vellin" is the answer. The wrong answers are names
    // that no sample request uses.
    trivia.triviaQuestion = text("demo_contest_2_question").arg(madeRequests.at(1).title);
    trivia.triviaAnswer = madeRequests.at(1).artist;
    trivia.triviaWrongAnswers = QStringList {QStringLiteral("Fenn Adair"), QStringLiteral("Rhea Solberg"),
                                             QStringLiteral("Kip Ardent")};
    m_contests.append(trivia);
    m_contests.append(contest("demo-contest-3", "bestMessage", text("demo_contest_3_title"), text("demo_contest_3_prize"),
                              text("demo_contest_3_description"), true, 37, 15, QStringLiteral("\u2B50\uFE0F")));
    // Set last, once the messages and contests are complete, because a filled optional makes later
    // calls return at once.
    m_requests = madeRequests;
}

// The reference points into the optional, which loadDemoData resets; copy the list to keep it
// across a load.
const QList<MusicRequest> &DemoDataManager::sampleRequests()
{
    makeSamples();
    return *m_requests;
}

const QList<GuestMessage> &DemoDataManager::sampleMessages()
{
    makeSamples();
    return m_messages;
}

const QList<ContestDTO> &DemoDataManager::sampleContests()
{
    makeSamples();
    return m_contests;
}

QList<EventAd> DemoDataManager::makeSampleAds() const
{
    struct A {
        const char *name;
        AdDisplayMode mode;
        const char *headline;
        const char *subtext;
        QString emoji;
        AdFontPreset font;
        AdGradientPreset gradient;
        const char *accent;
    };
    const A ads[] = {
        {"demo_ad_1_name", AdDisplayMode::banner, "demo_ad_1_headline", "demo_ad_1_subtext",
         QStringLiteral("\U0001F379"), AdFontPreset::modern, AdGradientPreset::purple, "#F59E0B"},
        {"demo_ad_2_name", AdDisplayMode::interstitial, "demo_ad_2_headline", "demo_ad_2_subtext",
         QStringLiteral("\U0001F455"), AdFontPreset::energetic, AdGradientPreset::teal, "#38BDF8"},
        {"demo_ad_3_name", AdDisplayMode::banner, "demo_ad_3_headline", "demo_ad_3_subtext",
         QStringLiteral("\U0001F4F8"), AdFontPreset::elegant, AdGradientPreset::rose, "#EC4899"},
    };
    QList<EventAd> out;
    // Read once, so the ads of one batch share the same creation time.
    const QDateTime now = m_now();
    for (const A &a : ads) {
        EventAd ad;
        // Random ids give the ads no recognisable mark, which is why loadDemoData has to remember
        // them for removal.
        ad.id = QUuid::createUuid();
        ad.name = text(a.name);
        ad.type = AdContentType::designed;
        ad.imageUrl = std::nullopt;
        AdDesign design;
        design.headline = text(a.headline);
        design.subtext = text(a.subtext);
        design.emoji = a.emoji;
        design.fontPreset = a.font;
        design.backgroundStyle = AdBackground::gradient(a.gradient);
        design.textColor = QStringLiteral("#FFFFFF");
        design.accentColor = QString::fromLatin1(a.accent);
        design.showLogo = false;
        ad.design = design;
        ad.displayMode = a.mode;
        ad.schedule = AdSchedule {AdScheduleMode::manual, 15, 8, 0};
        ad.isEnabled = false;
        ad.showCount = 0;
        ad.createdAt = now;
        ad.showInOverlay = false;
        out.append(ad);
    }
    return out;
}

void DemoDataManager::loadDemoData(const DemoLists &lists)
{
    // Made anew so that they follow the interface language of this moment.
    m_requests.reset();
    // makeSamples appends to these two lists, so without clearing them a second load would hold
    // ten messages instead of five.
    m_messages.clear();
    m_contests.clear();
    makeSamples();
    if (lists.requests) {
        lists.requests->modifyRequests([this](QList<MusicRequest> &requests) {
            // Samples still in the list are not added twice and keep their present state: if -1
            // and -2 are there, only the other six are inserted.
            QSet<qint64> present;
            for (const MusicRequest &r : requests)
                present.insert(r.id);
            QList<MusicRequest> inserted;
            for (const MusicRequest &sample : std::as_const(*m_requests)) {
                if (!present.contains(sample.id))
                    inserted.append(sample);
            }
            requests = inserted + requests;
        });
    }
    if (lists.messages) {
        lists.messages->modifyMessages([this](QList<GuestMessage> &messages) {
            QSet<qint64> present;
            for (const GuestMessage &m : messages)
                present.insert(m.id);
            QList<GuestMessage> inserted;
            for (const GuestMessage &sample : std::as_const(m_messages)) {
                if (!present.contains(sample.id))
                    inserted.append(sample);
            }
            messages = inserted + messages;
        });
    }
    if (lists.modifyAds) {
        // Starts from the ids already known, so that ads of an earlier load, even one before a
        // restart, can still be removed. The edit below refers to this local set, so the editor
        // must run it before returning.
        QSet<QUuid> ids = m_demoAdIds;
        const QList<EventAd> samples = makeSampleAds();
        lists.modifyAds([&](QList<EventAd> &ads) {
            QSet<QUuid> present;
            for (const EventAd &ad : ads)
                present.insert(ad.id);
            QList<EventAd> inserted;
            for (const EventAd &sample : samples) {
                if (!present.contains(sample.id)) {
                    inserted.append(sample);
                    ids.insert(sample.id);
                }
            }
            ads = inserted + ads;
        });
        // The member is set before writeAdIds, which stores what the member holds.
        setDemoAdIds(ids);
        writeAdIds();
    }
    if (lists.modifyContests) {
        lists.modifyContests([this](QList<ContestDTO> &contests) {
            QSet<QString> present;
            for (const ContestDTO &c : contests)
                present.insert(c.id);
            QList<ContestDTO> inserted;
            for (const ContestDTO &sample : std::as_const(m_contests)) {
                if (!present.contains(sample.id))
                    inserted.append(sample);
            }
            contests = inserted + contests;
        });
    }
    setDemoActive(true);
}

// Takes out whatever carries a sample's mark, whether this run or an earlier one inserted it. Real
// requests and messages must therefore never have a negative id.
void DemoDataManager::clearDemoData(const DemoLists &lists)
{
    if (lists.requests) {
        lists.requests->modifyRequests([](QList<MusicRequest> &requests) {
            requests.removeIf([](const MusicRequest &r) { return r.id < 0; });
        });
    }
    if (lists.messages) {
        lists.messages->modifyMessages([](QList<GuestMessage> &messages) {
            messages.removeIf([](const GuestMessage &m) { return m.id < 0; });
        });
    }
    if (lists.modifyAds) {
        lists.modifyAds([this](QList<EventAd> &ads) {
            ads.removeIf([this](const EventAd &ad) { return m_demoAdIds.contains(ad.id); });
        });
    }
    if (lists.modifyContests) {
        lists.modifyContests([](QList<ContestDTO> &contests) {
            contests.removeIf(
                [](const ContestDTO &c) { return c.id.startsWith(QLatin1String(DemoDataManager::kContestPrefix)); });
        });
    }
    // Forgotten only now, because the ad removal above still looks the ids up in m_demoAdIds.
    setDemoAdIds({});
    m_store->remove(QString::fromLatin1(kAdIdsKey));
    setDemoActive(false);
}

// The preference is written on every call, the signal is emitted only on a change. The member is
// updated first, so handlers read the new value.
void DemoDataManager::setDemoActive(bool value)
{
    m_store->setBoolean(QString::fromLatin1(kActiveKey), value);
    if (m_isDemoActive == value)
        return;
    m_isDemoActive = value;
    Q_EMIT isDemoActiveChanged();
}

void DemoDataManager::setDemoAdIds(QSet<QUuid> ids)
{
    if (m_demoAdIds == ids)
        return;
    m_demoAdIds = std::move(ids);
    Q_EMIT demoAdIdsChanged();
}

void DemoDataManager::writeAdIds()
{
    // Written without braces, a form that QUuid::fromString in the constructor also accepts.
    QJsonArray array;
    for (const QUuid &id : std::as_const(m_demoAdIds))
        array.append(id.toString(QUuid::WithoutBraces));
    m_store->setBytes(QString::fromLatin1(kAdIdsKey), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Only stores the lists; nothing is loaded. They hold plain pointers, so the owner passes an empty
// DemoLists before destroying the stores, as JukoraApp's destructor does.
void DemoDataManager::setLists(DemoLists lists)
{
    m_lists = std::move(lists);
}

// One list is enough, since the load and clear calls check each one separately.
bool DemoDataManager::hasLists() const
{
    return m_lists.requests || m_lists.messages || m_lists.modifyAds || m_lists.modifyContests;
}

void DemoDataManager::loadDemoData()
{
    // With no list set, the flag stays as it is too.
    if (hasLists())
        loadDemoData(m_lists);
}

void DemoDataManager::clearDemoData()
{
    // Until a list is set, the restored flag and ad ids are kept, so a later clear can still find
    // the ads.
    if (hasLists())
        clearDemoData(m_lists);
}

} // namespace jukora::app

#include "moc_DemoDataManager.cpp"
