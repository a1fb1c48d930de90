/*
 * Turns symbol names into one-character strings of the icon font. One constant table holds each
 * name with its Material name and code point; a hash built from it on the first lookup serves
 * glyph(), isKnown() and materialName(), while knownNames() walks the table itself. Loading the
 * font is a separate step: a caller draws the text from glyph() in the family that fontFamily()
 * returns, since the characters stand for these icons only there. A name without a row gives the
 * fallback's glyph, so a gap in the table shows as a square and the lookup does not fail.
 */
#include "SymbolIcons.h"

#include <QDebug>
#include <QFontDatabase>
#include <QHash>

namespace jukora::platform::symbols {

namespace {

// One row of the table. Both names are views of string literals, which last as long as the
// program, so rows and hash keys need no copies of the text. Only the code point decides what is
// drawn; the Material name is merely reported by materialName(), so the two have to be changed
// together.
struct Entry {
    // The key of the lookup, matched whole and with regard to case: "star" and "star.fill" are
    // separate rows, and "Star" finds neither.
    QStringView symbol;
    QStringView material; // the icon's name in the Material set
    // The character's place in the icon font. The values in the table all fit into 16 bits, so a
    // glyph is a single QChar.
    char32_t codepoint;
};

// Symbol name -> Material icon. Keep sorted by area, not alphabetically:
// it reads easier next to the screens that use the names.
constexpr Entry kTable[] = {
    // main window, update banner
    {u"arrow.down.circle.fill", u"arrow_circle_down", 0xf181},
    {u"xmark", u"close", 0xe5cd},
    // sidebar rows
    {u"square.grid.2x2", u"grid_view", 0xe9b0},
    {u"music.note.list", u"queue_music", 0xe03d},
    {u"message", u"chat_bubble_outline", 0xe0cb},
    {u"music.quarternote.3", u"library_music", 0xe030},
    {u"star", u"star_border", 0xe83a},
    {u"star.fill", u"star", 0xe838},
    {u"square.and.arrow.down", u"file_download", 0xe2c4},
    {u"person.crop.rectangle.stack", u"recent_actors", 0xe03f},
    {u"calendar", u"calendar_today", 0xe935},
    {u"chart.bar", u"bar_chart", 0xe26b},
    {u"globe", u"public", 0xe80b},
    {u"shield.lefthalf.filled", u"shield", 0xe9e0},
    {u"play.rectangle.on.rectangle", u"slideshow", 0xe41b},
    {u"gift.fill", u"card_giftcard", 0xe8f6},
    {u"megaphone.fill", u"campaign", 0xef49},
    {u"photo.on.rectangle.angled", u"collections", 0xe3b6},
    {u"gear", u"settings", 0xe8b8},
    // sidebar header and guide badge
    {u"wand.and.stars", u"auto_fix_high", 0xe663},
    {u"rectangle.on.rectangle", u"filter_none", 0xe3e0},
    {u"rectangle.on.rectangle.fill", u"picture_in_picture", 0xe8aa},
    {u"music.note", u"music_note", 0xe405},
    {u"chevron.left", u"chevron_left", 0xe5cb},
    {u"chevron.right", u"chevron_right", 0xe5cc},
    {u"chevron.up", u"expand_less", 0xe5ce},
    {u"sidebar.right", u"view_sidebar", 0xf114},
    {u"sidebar.squares.right", u"vertical_split", 0xe949},
    // vote bar and guest presence
    {u"hand.thumbsup.fill", u"thumb_up", 0xe8dc},
    {u"hand.thumbsdown.fill", u"thumb_down", 0xe8db},
    {u"person.2", u"people_outline", 0xe7fc},
    {u"eye.fill", u"visibility", 0xe8f4},
    {u"moon.fill", u"bedtime", 0xef44},
    {u"eye.slash", u"visibility_off", 0xe8f5},
    // onboarding guide
    {u"line.3.horizontal", u"drag_handle", 0xe25d},
    {u"info.circle", u"info_outline", 0xe88f},
    {u"headphones", u"headphones", 0xf01f},
    // form components
    {u"photo.badge.plus", u"add_photo_alternate", 0xe43e},
    {u"face.smiling", u"insert_emoticon", 0xe24e},
    // quick tip
    {u"lightbulb", u"lightbulb_outline", 0xe90f},
    {u"lightbulb.fill", u"lightbulb", 0xe0f0},
    {u"questionmark.circle", u"help_outline", 0xe8fd},
    {u"arrow.up.right", u"north_east", 0xf1e1},
    // request states, shared by the console screens
    {u"checkmark.circle.fill", u"check_circle", 0xe86c},
    {u"xmark.circle.fill", u"cancel", 0xe5c9},
    {u"clock", u"schedule", 0xe8b5},
    {u"checkmark", u"check", 0xe5ca},
    {u"trash", u"delete", 0xe872},
    {u"pin.fill", u"push_pin", 0xf10d},
    {u"flame.fill", u"local_fire_department", 0xef55},
    {u"exclamationmark.triangle.fill", u"warning", 0xe002},
    {u"arrow.clockwise", u"refresh", 0xe5d5},
    {u"doc.on.doc", u"content_copy", 0xe14d},
    {u"qrcode", u"qr_code_2", 0xe00a},
    {u"paperplane.fill", u"send", 0xe163},
    {u"bell", u"notifications", 0xe7f4},
    {u"magnifyingglass", u"search", 0xe8b6},
    // request console
    {u"checkmark.circle", u"check_circle_outline", 0xe92d},
    {u"xmark.circle", u"highlight_off", 0xe888},
    {u"play.circle", u"play_circle_outline", 0xe039},
    {u"play.circle.fill", u"play_circle_filled", 0xe038},
    {u"doc.fill", u"description", 0xe873},
    {u"doc.on.clipboard", u"content_paste", 0xe14f},
    {u"metronome", u"av_timer", 0xe01b},
    {u"person", u"person", 0xe7fd},
    {u"person.2.wave.2", u"record_voice_over", 0xe91f},
    {u"square.and.arrow.down.on.square", u"save_alt", 0xe171},
    {u"exclamationmark.circle.fill", u"error", 0xe000},
    {u"calendar.badge.clock", u"event", 0xe878},
    {u"arrowshape.turn.up.left", u"reply", 0xe15e},
    {u"flame", u"whatshot", 0xe80e},
    {u"list.star", u"playlist_add_check", 0xe065},
    {u"icloud.and.arrow.down", u"cloud_download", 0xe2c0},
    {u"sun.max.fill", u"wb_sunny", 0xe430},
    {u"textformat.size.larger", u"format_size", 0xe245},
    {u"textformat.size.smaller", u"text_fields", 0xe262},
    {u"pin.slash", u"not_interested", 0xe033},
    {u"hand.raised.fill", u"pan_tool", 0xe925},
    // events screen
    {u"circle", u"radio_button_unchecked", 0xe836},
    {u"circle.dashed", u"radio_button_unchecked", 0xe836},
    {u"circle.fill", u"lens", 0xe3fa},
    {u"calendar.badge.plus", u"event", 0xe878},
    {u"person.crop.circle.badge.exclamationmark", u"error_outline", 0xe001},
    {u"hand.thumbsup", u"thumb_up", 0xe8dc},
    {u"plus", u"add", 0xe145},
    // CDJ library settings section
    {u"antenna.radiowaves.left.and.right", u"settings_input_antenna", 0xe8bf},
    {u"antenna.radiowaves.left.and.right.slash", u"portable_wifi_off", 0xe0ce},
    {u"exclamationmark.triangle", u"report_problem", 0xe8b2},
    {u"slider.horizontal.3", u"tune", 0xe429},
    {u"opticaldisc", u"album", 0xe019},
    // overlay designer
    {u"pencil", u"edit", 0xe3c9},
    {u"arrow.down.left", u"south_west", 0xf1e5},
    {u"arrow.down.right", u"south_east", 0xf1e4},
    {u"arrow.down", u"arrow_downward", 0xe5db},
    {u"arrow.up.left", u"north_west", 0xf1e2},
    {u"arrow.up", u"arrow_upward", 0xe5d8},
    {u"hand.point.up.left", u"touch_app", 0xe913},
    {u"stop.circle.fill", u"stop_circle", 0xef71},
    {u"eye", u"visibility", 0xe8f4},
    {u"photo.badge.arrow.down", u"add_photo_alternate", 0xe43e},
    // profiles, QR code, statistics, web console
    {u"person.fill", u"person", 0xe7fd},
    {u"camera", u"photo_camera", 0xe412},
    {u"cloud", u"cloud", 0xe2bd},
    {u"play.rectangle", u"ondemand_video", 0xe63a},
    {u"dollarsign.circle", u"attach_money", 0xe227},
    {u"banknote", u"account_balance_wallet", 0xe850},
    {u"dollarsign.square", u"local_atm", 0xe53e},
    {u"arrow.left.arrow.right.circle", u"swap_horiz", 0xe8d4},
    {u"link", u"link", 0xe157},
    {u"printer", u"print", 0xe8ad},
    {u"music.note.house", u"home", 0xe88a},
    {u"square.and.arrow.up", u"file_upload", 0xe2c6},
    {u"wifi", u"wifi", 0xe63e},
    {u"safari", u"explore", 0xe87a},
    // messages and moderation screens
    {u"text.bubble", u"chat", 0xe0b7},
    {u"megaphone", u"campaign", 0xef49},
    {u"textformat.size", u"format_size", 0xe245},
    {u"message.fill", u"chat_bubble", 0xe0ca},
    {u"person.circle.fill", u"account_circle", 0xe853},
    {u"person.badge.minus", u"person_remove", 0xef66},
    {u"progress.indicator", u"hourglass_empty", 0xe88b},
    {u"minus.circle", u"remove_circle_outline", 0xe15d},
    {u"plus.circle", u"add_circle_outline", 0xe148},
    {u"minus.circle.fill", u"remove_circle", 0xe15c},
    {u"checkmark.shield", u"verified_user", 0xe8e8},
    {u"iphone", u"smartphone", 0xe32c},
    {u"iphone.slash", u"mobile_off", 0xe201},
    {u"person.crop.circle.badge.xmark", u"block", 0xe14b},
    {u"person.crop.circle.badge.clock", u"timelapse", 0xe422},
    // settings and data management screens
    {u"sparkles", u"auto_awesome", 0xe65f},
    {u"folder.badge.plus", u"create_new_folder", 0xe2cc},
    {u"arrow.right.circle.fill", u"arrow_circle_right", 0xeaaa},
    {u"folder.fill", u"folder", 0xe2c7},
    {u"star.circle", u"stars", 0xe8d0},
    {u"record.circle", u"radio_button_checked", 0xe837},
    {u"s.circle", u"album", 0xe019},
    {u"v.circle", u"speaker", 0xe32d},
    {u"bell.badge", u"notification_important", 0xe004},
    {u"bell.slash.fill", u"notifications_off", 0xe7f6},
    {u"externaldrive.badge.timemachine", u"settings_backup_restore", 0xe8ba},
    {u"rectangle.portrait.and.arrow.right", u"logout", 0xe9ba},
    {u"bubble.left.and.exclamationmark.bubble.right", u"feedback", 0xe87f},
    {u"doc.text", u"description", 0xe873},
    {u"hand.raised", u"pan_tool", 0xe925},
    {u"arrow.down.doc", u"file_download", 0xe2c4},
    {u"arrow.counterclockwise.circle", u"history", 0xe889},
    // playlist match screens
    {u"questionmark.circle.fill", u"help", 0xe887},
    {u"arrow.right", u"arrow_forward", 0xe5c8},
    {u"chevron.down", u"expand_more", 0xe5cf},
    {u"lock.fill", u"lock", 0xe897},
    {u"arrow.right.circle", u"arrow_circle_right", 0xeaaa},
    {u"externaldrive", u"storage", 0xe1db},
    {u"tray.full", u"inbox", 0xe156},
    {u"person.badge.key", u"vpn_key", 0xe0da},
    {u"books.vertical", u"library_books", 0xe02f},
    {u"arrow.down.circle", u"arrow_circle_down", 0xf181},
    {u"gearshape", u"tune", 0xe429},
    {u"applelogo", u"apple", 0xea80},
    {u"exclamationmark.circle", u"error_outline", 0xe001},
    // marketing media: tabs, page and picture formats, banner loading
    {u"printer.fill", u"print", 0xe8ad},
    {u"doc.portrait", u"insert_drive_file", 0xe24d},
    {u"doc.landscape", u"crop_landscape", 0xe3c3},
    {u"square", u"crop_square", 0xe3c6},
    {u"rectangle.portrait", u"crop_portrait", 0xe3c5},
    {u"rectangle", u"crop_16_9", 0xe3bc},
    // contests
    {u"ticket.fill", u"confirmation_number", 0xe638},
    {u"number.circle.fill", u"looks_one", 0xe400},
    {u"star.bubble.fill", u"rate_review", 0xe560},
    {u"gift", u"redeem", 0xe8b1},
    {u"dice.fill", u"casino", 0xeb40},
    {u"trophy.fill", u"emoji_events", 0xea23},
    {u"paintbrush", u"brush", 0xe3ae},
    {u"dot.radiowaves.left.and.right", u"wifi_tethering", 0xe1e2},
    {u"arrow.counterclockwise", u"replay", 0xe042},
    // playlists screen, export and rematch sheets
    {u"internaldrive", u"storage", 0xe1db},
    {u"arrow.triangle.2.circlepath", u"sync", 0xe627},
    {u"eye.slash.fill", u"visibility_off", 0xe8f5},
    // library and import screens
    {u"b.circle.fill", u"storefront", 0xea12},
    {u"s.circle.fill", u"album", 0xe019},
    {u"waveform", u"graphic_eq", 0xe1b8},
    {u"cloud.fill", u"cloud", 0xe2bd},
    {u"waveform.badge.magnifyingglass", u"image_search", 0xe43f},
    {u"apple.logo", u"apple", 0xea80},
    {u"books.vertical.fill", u"local_library", 0xe54b},
    {u"folder", u"folder", 0xe2c7},
    {u"folder.open", u"folder_open", 0xe2c8},
};

// Drawn for a name without an entry: an empty square, neutral on purpose.
constexpr char32_t kFallback = 0xe3c6; // crop_square

// Finds a row by its name without walking the table. The hash keeps pointers into kTable, which
// are good for the whole run because the table is constant and never moves. Lookups pass nullptr
// as the default, which then stands for "no such row".
const QHash<QStringView, const Entry *> &index()
{
    // Built on the first call and kept from then on. C++ lets one thread run the initialiser of a
    // local static while others wait, so two first lookups at the same time still build one hash.
    static const QHash<QStringView, const Entry *> table = [] {
        QHash<QStringView, const Entry *> out;
        // insert() replaces an earlier value under the same key: if a symbol name were entered
        // twice, the later row would be drawn and knownNames() would list the name twice. The
        // other way round, several symbols may share an icon, as "circle" and "circle.dashed" do
        // with 0xe836.
        for (const Entry &entry : kTable)
            out.insert(entry.symbol, &entry);
        return out;
    }();
    return table;
}

// The length has to be given, because the pointer leads to a single value with no terminating zero
// behind it. For "xmark", 0xe5cd becomes a string of length 1.
QString fromCodepoint(char32_t codepoint) { return QString::fromUcs4(&codepoint, 1); }

} // namespace

// Needs a QGuiApplication to exist, as Qt's font database does. glyph() does not call this, so
// whoever draws a glyph asks for the family too.
QString fontFamily()
{
    // The outcome is kept whether or not the font loaded: after a failure later calls return the
    // same empty name, with no second try and no second warning.
    static const QString family = [] {
        // For a font that cannot be loaded the id is -1, which has no families, so the one check
        // for an empty list below covers that failure as well.
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontResource));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qWarning().noquote() << "[Symbols] icon font could not be loaded";
            return QString();
        }
        // A font file can register several families; the first one is used for drawing.
        return families.first();
    }();
    return family;
}

// The result always holds one character, so a caller needs no check for empty text. "gear" gives
// 0xe8b8; "gears", which has no row, gives the fallback 0xe3c6.
QString glyph(QStringView name)
{
    const Entry *entry = index().value(name, nullptr);
    return fromCodepoint(entry ? entry->codepoint : kFallback);
}

// Asks the hash because the glyph alone cannot tell: "square" has a row of its own with 0xe3c6,
// the same code point as the fallback.
bool isKnown(QStringView name) { return index().contains(name); }

// A name without a row gives an empty string here, not the fallback's name, so unlike glyph() the
// result shows that the row is missing. "clock" gives "schedule".
QString materialName(QStringView name)
{
    const Entry *entry = index().value(name, nullptr);
    return entry ? entry->material.toString() : QString();
}

// Walks kTable and not the hash, whose order is arbitrary, so the names come in the order of the
// rows.
QStringList knownNames()
{
    QStringList out;
    for (const Entry &entry : kTable)
        out.append(entry.symbol.toString());
    return out;
}

// Made from kFallback in the same way as glyph() does it for a missing row, so both texts are
// equal for an unknown name.
QString fallbackGlyph() { return fromCodepoint(kFallback); }

} // namespace jukora::platform::symbols
