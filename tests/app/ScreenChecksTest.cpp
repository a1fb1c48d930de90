// Every screen of the console, and every sheet and dialog its QML holds, opened
// in one interface language and one theme per test (one process each), against
// the stand-in web service with the demo data loaded. On each it checks what a
// DJ sees:
//  - language: no visible text is a text of the other language's table (or a
//    raw key), whole or as the filled-in form of a text with placeholders;
//  - glyphs: a text that holds a symbol is drawn in the symbol font;
//  - contrast: a text's colour against the colour painted behind it (sampled
//    from a grab of the window) reaches 4.5:1, 3:1 for large text; disabled
//    controls are exempt, texts in a container that is switched off are not;
//  - clipping: at the default and the minimum window size no text is elided
//    and no control is narrower than its content, except list rows meant to
//    elide (below);
//  - controls: a switch's track reaches 3:1 against what is painted behind it
//    and its handle 3:1 against the track, a running busy indicator's arcs
//    3:1 against its background, a disabled button is painted differently
//    from the same button enabled, and on the dashboard a labelled button's
//    edge 3:1 against the card around it;
//  - no binding loop is reported while the application runs.
// Each screen, sheet and view is loaded once and looked at in both sizes, the
// window resized under it. The Spotify match screen is also brought to the end
// of a session (FinishedMatch.h), for the sheets it offers only then.
// JUKORA_SCREENSHOT_DIR, when set, receives a picture of every screen.

#include "TestPreferences.h"

#include "app/DemoDataManager.h"
#include "app/JukoraApp.h"
#include "app/OnboardingGuideManager.h"
#include "live/AppStore.h"
#include "live/AppStoreFakes.h"
#include "live/ManualScheduler.h"
#include "model/LocalizedString.h"
#include "platform/Log.h"
#include "platform/SecretBackend.h"
#include "platform/SymbolIcons.h"
#include "webservice/APIClient.h"
#include "webservice/AuthStore.h"
#include "webservice/ServerTarget.h"

#include "FinishedMatch.h"
#include "StandInService.h"
#include "Waits.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

// The QML plugins are imported once per executable, in MainWindowTest.cpp.

using namespace jukora;
using namespace std::chrono_literals;
using Nav = live::AppStore::NavigationItem;

namespace {

// Waits until the screen reaches a state, giving up only at the shared
// deadline; the checks that follow judge whatever it came to.
template <typename Condition>
void settleUntil(Condition condition, int timeoutMs = jukora::test::kGiveUpMs)
{
    static_cast<void>(QTest::qWaitFor(std::move(condition), timeoutMs));
}

QQuickItem *findNamedItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findNamedItem(child, name))
            return found;
    }
    return nullptr;
}

// The window's root item: the content and the popups' overlay both hang below it.
QQuickItem *windowRoot(QQuickWindow *window)
{
    QQuickItem *content = window->contentItem();
    return content->parentItem() ? content->parentItem() : content;
}

// ---- reading the item tree ------------------------------------------------

bool isTextItem(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

bool effectivelyEnabled(const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isEnabled())
            return false;
    }
    return true;
}

// A text that belongs to a disabled control (its label, the text of its field)
// may look disabled. A text in a container that is merely switched off (a row
// with nothing to export, a section waiting for a choice) says something the
// DJ has to read, so its colour still counts.
bool partOfDisabledControl(const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        const bool control = i->inherits("QQuickAbstractButton") || i->inherits("QQuickComboBox")
                || i->inherits("QQuickSpinBox") || i->inherits("QQuickSlider") || i->inherits("QQuickTextField")
                || i->inherits("QQuickTextArea") || i->inherits("QQuickTextInput") || i->inherits("QQuickTextEdit");
        if (control && !i->isEnabled())
            return true;
    }
    return false;
}

qreal effectiveOpacity(const QQuickItem *item)
{
    qreal opacity = 1;
    for (const QQuickItem *i = item; i; i = i->parentItem())
        opacity *= i->opacity();
    return opacity;
}

// The part of an item's box that is not cut away by a clipping ancestor, in
// window coordinates.
QRectF visibleRect(const QQuickItem *item, const QRectF &local)
{
    QRectF rect = item->mapRectToScene(local);
    for (const QQuickItem *i = item->parentItem(); i; i = i->parentItem()) {
        if (i->clip())
            rect = rect.intersected(i->mapRectToScene(i->boundingRect()));
    }
    return rect.intersected(QRectF(QPointF(0, 0), item->window()->size()));
}

// Where a text item draws its text, in its own coordinates, inside its
// paddings (a switch's label is padded past its indicator). `whole`: also the
// part that runs past its own box (a text that neither wraps nor elides).
QRectF textRect(const QQuickItem *item, bool whole)
{
    const qreal left = item->property("leftPadding").toReal();
    const qreal top = item->property("topPadding").toReal();
    const qreal boxWidth = item->width() - left - item->property("rightPadding").toReal();
    const qreal boxHeight = item->height() - top - item->property("bottomPadding").toReal();
    const qreal cw = whole ? item->property("contentWidth").toReal() : std::min(item->property("contentWidth").toReal(), boxWidth);
    const qreal ch = whole ? item->property("contentHeight").toReal() : std::min(item->property("contentHeight").toReal(), boxHeight);
    const int h = item->property("horizontalAlignment").toInt();
    const int v = item->property("verticalAlignment").toInt();
    qreal x = left;
    qreal y = top;
    if (h & Qt::AlignRight)
        x = left + boxWidth - cw;
    else if (h & Qt::AlignHCenter)
        x = left + (boxWidth - cw) / 2;
    if (v & Qt::AlignBottom)
        y = top + boxHeight - ch;
    else if (v & Qt::AlignVCenter)
        y = top + (boxHeight - ch) / 2;
    return QRectF(x, y, cw, ch);
}

QRectF paintedTextRect(const QQuickItem *item) { return textRect(item, false); }
QRectF wholeTextRect(const QQuickItem *item) { return textRect(item, true); }

// A readable path to an item for failure messages: object names and types.
QString describe(const QQuickItem *item)
{
    QStringList parts;
    for (const QQuickItem *i = item; i && parts.size() < 6; i = i->parentItem()) {
        QString part = i->objectName();
        if (part.isEmpty())
            part = QString::fromLatin1(i->metaObject()->className()).section(QLatin1Char('_'), 0, 0);
        parts.prepend(part);
    }
    return parts.join(QLatin1String(" > "));
}

void visitVisible(QQuickItem *item, const std::function<void(QQuickItem *)> &visit)
{
    if (!item || !item->isVisible() || item->opacity() <= 0.01)
        return;
    visit(item);
    for (QQuickItem *child : item->childItems())
        visitVisible(child, visit);
}

QString shownText(const QQuickItem *item)
{
    if (item->inherits("QQuickTextInput") && item->property("echoMode").toInt() != 0)
        return QString(); // a password field shows dots
    return item->property("text").toString();
}

// ---- the language check ---------------------------------------------------

struct LanguageRules {
    QSet<QString> ownTexts;
    QSet<QString> otherTexts;
    QSet<QString> keys;
    QList<QRegularExpression> otherForms; // other-language texts with placeholders
    QSet<QString> otherOnlyWords;         // words only the other language's texts use

    LanguageRules(const QString &language, const QString &other)
    {
        const StringTables &tables = StringTables::bundled();
        static const QRegularExpression placeholder(QStringLiteral(R"(%(?:\d+\$)?(?:lld|ld|[@dsfilu])|%\d+)"));
        for (const QString &key : tables.keys(language)) {
            keys.insert(key);
            ownTexts.insert(tables.text(language, key)->trimmed());
        }
        static const QRegularExpression word(QStringLiteral("\\p{L}{3,}"));
        const auto wordsOf = [](const QString &text) {
            QSet<QString> out;
            for (auto it = word.globalMatch(text); it.hasNext();)
                out.insert(it.next().captured());
            return out;
        };
        QSet<QString> ownWords;
        for (const QString &text : std::as_const(ownTexts))
            ownWords.unite(wordsOf(text));
        for (const QString &key : tables.keys(other))
            otherOnlyWords.unite(wordsOf(*tables.text(other, key)));
        otherOnlyWords.subtract(ownWords);
        for (const QString &key : tables.keys(other)) {
            const QString there = tables.text(other, key)->trimmed();
            const QString here = tables.text(language, key).value_or(QString()).trimmed();
            if (there == here || ownTexts.contains(there))
                continue;
            if (there.contains(placeholder)) {
                // Only forms with enough words of their own to say which language they are.
                QString literal = there;
                literal.remove(placeholder);
                if (literal.count(QRegularExpression(QStringLiteral("\\p{L}"))) < 6)
                    continue;
                QString pattern;
                qsizetype last = 0;
                for (auto it = placeholder.globalMatch(there); it.hasNext();) {
                    const auto m = it.next();
                    pattern += QRegularExpression::escape(there.mid(last, m.capturedStart() - last)) + QStringLiteral(".+?");
                    last = m.capturedEnd();
                }
                pattern += QRegularExpression::escape(there.mid(last));
                otherForms.append(QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'),
                                                     QRegularExpression::DotMatchesEverythingOption));
            } else if (there.count(QRegularExpression(QStringLiteral("\\p{L}"))) >= 2) {
                otherTexts.insert(there);
            }
        }
    }

    // Why a shown text is not of this language, or nothing. `interfaceText`:
    // not data (data is drawn as plain text), so its words count one by one.
    QString fault(const QString &shown, bool interfaceText) const
    {
        const QString text = shown.trimmed();
        if (text.isEmpty() || ownTexts.contains(text))
            return QString();
        if (otherTexts.contains(text))
            return QStringLiteral("text of the other language");
        // Pieces joined with a middle dot ("Top-Banner · Manuell").
        if (text.contains(QStringLiteral(" · "))) {
            for (const QString &piece : text.split(QStringLiteral(" · "))) {
                if (otherTexts.contains(piece.trimmed()))
                    return QStringLiteral("\"") + piece.trimmed() + QStringLiteral("\" is the other language's");
            }
        }
        // Addresses (web, e-mail) are data whatever their words.
        if (interfaceText && !text.contains(QLatin1String("://")) && !text.contains(QLatin1Char('@'))) {
            static const QRegularExpression word(QStringLiteral("\\p{L}{5,}"));
            for (auto it = word.globalMatch(text); it.hasNext();) {
                const QString w = it.next().captured();
                if (otherOnlyWords.contains(w))
                    return QStringLiteral("word \"") + w + QStringLiteral("\" only the other language uses");
            }
        }
        if (keys.contains(text) && text.contains(QLatin1Char('_')))
            return QStringLiteral("raw key");
        for (const QRegularExpression &form : otherForms) {
            if (form.match(text).hasMatch())
                return QStringLiteral("other language's form \"") + form.pattern() + QLatin1Char('"');
        }
        return QString();
    }
};

// ---- contrast -------------------------------------------------------------

double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The colour counted most often, if any was counted.
std::optional<QRgb> mostCounted(const QHash<QRgb, int> &counts)
{
    if (counts.isEmpty())
        return std::nullopt;
    auto best = counts.cbegin();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best.value())
            best = it;
    }
    return best.key();
}

// The colour painted most in a box, leaving out the text's own colour.
std::optional<QRgb> backgroundIn(const QImage &image, const QRect &box, QRgb text)
{
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xFF000000;
            if (distance(pixel, text) > 40)
                ++counts[pixel];
        }
    }
    return mostCounted(counts);
}

bool isLargeText(const QQuickItem *item)
{
    const QFont font = item->property("font").value<QFont>();
    const qreal px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
    return px >= 24 || (px >= 18.5 && font.weight() >= QFont::Bold);
}

// A text of symbols or emoji only: no letters or digits to read.
bool hasReadableText(const QString &text)
{
    for (const QChar c : text) {
        if (c.isLetterOrNumber() && !(c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF))
            return true;
    }
    return false;
}

bool holdsSymbolGlyph(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF)
            return true;
    }
    return false;
}

// Rows of lists that are meant to elide long names: texts inside a list view's
// delegate.
bool isInListRow(const QQuickItem *item)
{
    for (const QQuickItem *i = item->parentItem(); i; i = i->parentItem()) {
        // A tab bar's or button box's own list view holds controls, not rows.
        const bool containerList = i->parentItem() && i->parentItem()->inherits("QQuickContainer");
        if ((i->inherits("QQuickListView") || i->inherits("QQuickGridView") || i->inherits("QQuickTableView")) && !containerList)
            return true;
    }
    return false;
}

// The names of files and folders in Qt's file and folder dialogs: data.
bool isFileName(const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (i->objectName().startsWith(QLatin1String("fileDialogDelegate"))
            || i->objectName().startsWith(QLatin1String("folderDialogDelegate"))
            || i->inherits("QQuickFolderBreadcrumbBar"))
            return true;
    }
    return false;
}

bool isInsidePopupOrComboList(const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (i->inherits("QQuickComboBox"))
            return true;
    }
    return false;
}

// ---- the controls' own parts ---------------------------------------------------

// The colour painted most in the given boxes of a grab.
std::optional<QRgb> mostPainted(const QImage &image, const QList<QRect> &boxes)
{
    QHash<QRgb, int> counts;
    for (const QRect &b : boxes) {
        const QRect box = b.intersected(image.rect());
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x)
                ++counts[image.pixel(x, y) | 0xFF000000];
        }
    }
    return mostCounted(counts);
}

// A box of `item`'s own coordinates as whole pixels of the window.
QRect sceneBox(const QQuickItem *item, const QRectF &local)
{
    return item->mapRectToScene(local).toAlignedRect();
}

QString colorPair(QRgb a, QRgb b)
{
    return QStringLiteral("%1 on %2: %3:1").arg(QColor(a).name(), QColor(b).name(),
                                                QString::number(contrast(QColor(a), QColor(b)), 'f', 2));
}

// A switch: its track (the indicator inside its paddings) against what is
// painted behind it, and its handle (the indicator's first child) against the
// track, each 3:1. The track is sampled beside the handle, past the rounded
// ends; what is behind it in the indicator's paddings above and below the
// track, beside the handle. The handle stands out of the track above and
// below: its fill or its outline reaches 3:1 against what is behind it too.
QStringList switchColorFaults(const QImage &image, const QQuickItem *control)
{
    const auto *indicator = control->property("indicator").value<QQuickItem *>();
    if (!indicator || !indicator->isVisible() || indicator->width() < 8)
        return {};
    const QList<QQuickItem *> children = indicator->childItems();
    const QQuickItem *handle = children.isEmpty() ? nullptr : children.first();
    if (!handle || !handle->isVisible())
        return {};
    const qreal top = indicator->property("topPadding").toReal();
    const qreal bottom = indicator->property("bottomPadding").toReal();
    const QRectF track(0, top, indicator->width(), indicator->height() - top - bottom);
    const QRectF knob = handle->mapRectToItem(indicator, handle->boundingRect());
    const qreal round = std::min(indicator->property("radius").toReal(), track.height() / 2) + 1;
    const QRectF leftOfKnob(track.left() + round, track.top(), knob.left() - 2 - track.left() - round, track.height());
    const QRectF rightOfKnob(knob.right() + 2, track.top(), track.right() - round - knob.right() - 2, track.height());
    const QRectF free = leftOfKnob.width() > rightOfKnob.width() ? leftOfKnob : rightOfKnob;
    if (free.width() < 2 || track.height() < 4)
        return {};
    const QRectF trackSample(free.left(), track.center().y() - track.height() / 4, free.width(), track.height() / 2);
    QList<QRect> behindBoxes;
    if (top >= 3 && bottom >= 3) {
        behindBoxes << sceneBox(indicator, QRectF(free.left(), 0, free.width(), top - 1))
                    << sceneBox(indicator, QRectF(free.left(), track.bottom() + 1, free.width(), bottom - 1));
    } else {
        behindBoxes << sceneBox(indicator, QRectF(free.left(), -4, free.width(), 3))
                    << sceneBox(indicator, QRectF(free.left(), indicator->height() + 1, free.width(), 3));
    }
    const auto trackColor = mostPainted(image, {sceneBox(indicator, trackSample)});
    const auto behind = mostPainted(image, behindBoxes);
    const QPointF centre = knob.center();
    const auto knobColor = mostPainted(image, {sceneBox(indicator, QRectF(centre.x() - 2, centre.y() - 2, 4, 4))});
    if (!trackColor || !behind || !knobColor)
        return {};
    QStringList out;
    const QString state = control->property("checked").toBool() ? QStringLiteral("on") : QStringLiteral("off");
    if (contrast(QColor(*trackColor), QColor(*behind)) + 0.005 < 3.0)
        out << QStringLiteral("switch track (%1) %2").arg(state, colorPair(*trackColor, *behind));
    if (contrast(QColor(*knobColor), QColor(*trackColor)) + 0.005 < 3.0)
        out << QStringLiteral("switch handle (%1) %2").arg(state, colorPair(*knobColor, *trackColor));
    const auto *outline = handle->property("border").value<QObject *>();
    const QColor edge
        = outline && outline->property("width").toReal() > 0 ? outline->property("color").value<QColor>() : QColor();
    const qreal knobAgainstBehind = contrast(QColor(*knobColor), QColor(*behind));
    const qreal edgeAgainstBehind = edge.isValid() ? contrast(edge, QColor(*behind)) : 0.0;
    if (std::max(knobAgainstBehind, edgeAgainstBehind) + 0.005 < 3.0)
        out << QStringLiteral("switch handle's edge (%1) %2")
                   .arg(state, colorPair(edge.isValid() ? edge.rgb() : *knobColor, *behind));
    return out;
}

// A running busy indicator: its strongest pixel against the colour painted
// most in its box (what is behind its arcs), 3:1, at every size: in the small
// ones beside a line of text every dot is a few smoothed pixels that never
// show the full colour, so their colour needs room to spare.
QString busyIndicatorFault(const QImage &image, const QQuickItem *control)
{
    const auto *content = control->property("contentItem").value<QQuickItem *>();
    if (!content || !control->property("running").toBool())
        return QString();
    // Still fading in, itself or a sheet or pane it sits in (an opacity is
    // written when its fade ends): judged once drawn at full strength.
    for (const QQuickItem *item = content; item; item = item->parentItem()) {
        if (item->opacity() < 1)
            return QString();
    }
    const QRect box = visibleRect(content, content->boundingRect()).toAlignedRect().intersected(image.rect());
    const auto behind = mostPainted(image, {box});
    if (box.width() < 2 || box.height() < 2 || !behind)
        return QString();
    QRgb strongest = *behind;
    double best = 1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xFF000000;
            const double c = contrast(QColor(pixel), QColor(*behind));
            if (c > best) {
                best = c;
                strongest = pixel;
            }
        }
    }
    if (best + 0.005 >= 3.0)
        return QString();
    // Nothing of it drawn at all while its own colour reaches 3:1: its arcs are
    // not in this picture yet (a row that shows while something loads), which
    // says nothing of their colour.
    const QColor own = control->property("color").value<QColor>();
    if (best < 1.005 && own.isValid() && contrast(own, QColor(*behind)) + 0.005 >= 3.0)
        return QString();
    return QStringLiteral("busy indicator %1").arg(colorPair(strongest, *behind));
}

// A button that shows only a symbol: the symbol's strongest pixel against the
// colour painted most in its box (what is behind it), 3:1, as for any control.
QString symbolButtonFault(const QImage &image, const QQuickItem *button)
{
    if (!button->property("text").toString().isEmpty())
        return QString();
    const auto *content = button->property("contentItem").value<QQuickItem *>();
    if (!content || content->property("symbol").toString().isEmpty() || effectiveOpacity(content) < 0.05)
        return QString();
    const QRect box = visibleRect(content, content->boundingRect()).toAlignedRect().intersected(image.rect());
    const auto behind = mostPainted(image, {box});
    if (box.width() < 2 || box.height() < 2 || !behind)
        return QString();
    QRgb strongest = *behind;
    double best = 1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xFF000000;
            const double c = contrast(QColor(pixel), QColor(*behind));
            if (c > best) {
                best = c;
                strongest = pixel;
            }
        }
    }
    if (best + 0.005 >= 3.0)
        return QString();
    return QStringLiteral("the \"%1\" button's symbol %2").arg(content->property("symbol").toString(), colorPair(strongest, *behind));
}

// A button drawn with a background: where its edge is (its outline, or its
// fill when it has none) against what is painted around it, 3:1, so a DJ sees
// a button and not loose text. Sampled along the middle of its top and bottom
// edges, a row at a time from the outside in, against the colour painted most
// in a band just outside it.
QString buttonEdgeFault(const QImage &image, const QQuickItem *button)
{
    // A button of a symbol alone is told by its symbol.
    if (button->property("flat").toBool() || button->property("highlighted").toBool()
        || button->property("text").toString().isEmpty())
        return QString();
    const auto *background = button->property("background").value<QQuickItem *>();
    if (!background || !background->isVisible())
        return QString();
    const QRect box = visibleRect(background, background->boundingRect()).toAlignedRect();
    if (box != sceneBox(background, background->boundingRect()) || box.width() < 16 || box.height() < 10)
        return QString(); // cut by a clipping parent or the window: its edge is not all in sight
    const int left = box.left() + box.width() / 5;
    const int width = box.width() * 3 / 5;
    const auto around = mostPainted(image, {QRect(left, box.top() - 4, width, 3), QRect(left, box.bottom() + 2, width, 3)});
    if (!around)
        return QString();
    QRgb edge = *around;
    double best = 1;
    for (int row = 0; row < 3; ++row) {
        for (const int y : {box.top() + row, box.bottom() - row}) {
            const auto painted = mostPainted(image, {QRect(left, y, width, 1)});
            if (painted && contrast(QColor(*painted), QColor(*around)) > best) {
                best = contrast(QColor(*painted), QColor(*around));
                edge = *painted;
            }
        }
    }
    if (best + 0.005 >= 3.0)
        return QString();
    return QStringLiteral("the edge of the button \"%1\" %2").arg(button->property("text").toString(), colorPair(edge, *around));
}

// Buttons that are disabled themselves (not by a disabled parent), shown at
// full strength (one drawn faded out already looks disabled).
QList<QQuickItem *> disabledButtonsBelow(QQuickItem *root)
{
    QList<QQuickItem *> out;
    visitVisible(root, [&](QQuickItem *item) {
        if (item->inherits("QQuickButton") && !item->isEnabled() && item->parentItem()
            && effectivelyEnabled(item->parentItem()) && effectiveOpacity(item) > 0.6) {
            const QRectF shown = visibleRect(item, item->boundingRect());
            if (shown.width() >= 4 && shown.height() >= 4)
                out.append(item);
        }
    });
    return out;
}

// How many pixels of `box` differ clearly between two grabs.
int changedPixels(const QImage &a, const QImage &b, const QRect &box)
{
    int changed = 0;
    const QRect in = box.intersected(a.rect()).intersected(b.rect());
    for (int y = in.top(); y <= in.bottom(); ++y) {
        for (int x = in.left(); x <= in.right(); ++x) {
            if (distance(a.pixel(x, y), b.pixel(x, y)) > 30)
                ++changed;
        }
    }
    return changed;
}

// ---- the guide card -----------------------------------------------------------

// What a DJ can click, type into or pick from: controls, fields that take
// typing, and enabled mouse areas and tap handlers that take a button.
bool isInteractive(const QQuickItem *item)
{
    if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox") || item->inherits("QQuickSlider")
        || item->inherits("QQuickSpinBox"))
        return true;
    if ((item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) && !item->property("readOnly").toBool())
        return true;
    if (item->inherits("QQuickMouseArea") && item->property("acceptedButtons").toInt() != 0)
        return true;
    for (const QObject *child : item->children()) {
        if (child->inherits("QQuickTapHandler") && child->property("enabled").toBool())
            return true;
    }
    return false;
}

// The enabled controls of `screen` that lie under `card` (both seen in window
// coordinates, after clipping), described for a failure message.
QStringList controlsUnder(QQuickItem *screen, const QRectF &card)
{
    QStringList out;
    visitVisible(screen, [&](QQuickItem *item) {
        if (!isInteractive(item) || !effectivelyEnabled(item) || effectiveOpacity(item) < 0.05)
            return;
        const QRectF shown = visibleRect(item, item->boundingRect()).intersected(card);
        if (shown.width() < 2 || shown.height() < 2)
            return;
        QString label = item->property("text").toString();
        if (label.isEmpty())
            label = item->property("placeholderText").toString();
        out.append(QStringLiteral("%1 \"%2\"").arg(describe(item), label.left(30)));
    });
    return out;
}

// ---- the rig ----------------------------------------------------------------

struct Finding {
    QString check;
    QString where;
    QString what;
};

class ScreenWalk {
public:
    ScreenWalk(const QString &language, bool dark) : m_language(language), m_dark(dark),
        m_rules(language, language == QLatin1String("de") ? QStringLiteral("en") : QStringLiteral("de"))
    {
    }

    QStringList findings;
    QString screen; // what is being looked at now
    // Whether the buttons' edges are looked at (buttonEdgeFault): on the
    // dashboard, where secondary buttons sit on the cards.
    bool buttonEdgesChecked = false;
    QString tag;    // language and theme, for screenshot names

    // Every visible item below `root`: language, glyph, contrast and (when asked) clipping.
    void check(QQuickWindow *window, QQuickItem *root, bool clippingOnly)
    {
        const QImage image = clippingOnly ? QImage() : window->grabWindow().convertToFormat(QImage::Format_RGB32);
        visitVisible(root, [&](QQuickItem *item) {
            if (item->inherits("QQuickControl") && item->width() > 0 && !isInListRow(item)
                && item->property("implicitContentWidth").isValid()) {
                checkControlFits(item);
            }
            if (item->inherits("QQuickComboBox") && item->width() > 0 && !isInListRow(item))
                checkPicker(item);
            if (!clippingOnly) {
                checkSymbolAndTooltip(item);
                checkControlParts(image, item);
            }
            if (!isTextItem(item))
                return;
            const QString text = shownText(item);
            if (text.trimmed().isEmpty())
                return;
            if (!clippingOnly)
                checkLanguageAndGlyph(item, text);
            const QRectF painted = visibleRect(item, paintedTextRect(item));
            if (painted.width() < 1 || painted.height() < 1)
                return; // scrolled away or cut off entirely
            checkElided(item, text);
            checkCutByClippingParent(item, text);
            checkOverlappedBySibling(item, text);
            if (clippingOnly)
                return;
            checkContrast(image, item, text, painted);
        });
        if (!clippingOnly)
            checkDisabledButtonsLookDisabled(window, root, image);
    }

    // The parts of switches and busy indicators that are not text.
    void checkControlParts(const QImage &image, QQuickItem *item)
    {
        if (!effectivelyEnabled(item))
            return;
        if (item->inherits("QQuickSwitch")) {
            for (const QString &fault : switchColorFaults(image, item))
                add(QStringLiteral("contrast"), item, fault);
        } else if (item->inherits("QQuickBusyIndicator")) {
            if (const QString fault = busyIndicatorFault(image, item); !fault.isEmpty())
                add(QStringLiteral("contrast"), item, fault);
        } else if (item->inherits("QQuickButton") && buttonEdgesChecked && !isInListRow(item)) {
            if (const QString fault = buttonEdgeFault(image, item); !fault.isEmpty())
                add(QStringLiteral("contrast"), item, fault);
        }
        if (item->inherits("QQuickAbstractButton") && !item->inherits("QQuickCheckBox") && !item->inherits("QQuickSwitch")
            && !item->inherits("QQuickRadioButton")) {
            if (const QString fault = symbolButtonFault(image, item); !fault.isEmpty())
                add(QStringLiteral("contrast"), item, fault);
        }
    }

    // Every button below `root` that is disabled is shown enabled for one grab:
    // the two pictures of it must differ. (A write from C++ leaves the layout's
    // binding of `enabled` in place; writing false again restores it.)
    void checkDisabledButtonsLookDisabled(QQuickWindow *window, QQuickItem *root, const QImage &disabledLook)
    {
        const QList<QQuickItem *> buttons = disabledButtonsBelow(root);
        if (buttons.isEmpty())
            return;
        for (QQuickItem *button : buttons)
            button->setEnabled(true);
        const QImage enabledLook = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        for (QQuickItem *button : buttons)
            button->setEnabled(false);
        for (QQuickItem *button : buttons) {
            const QRect box = visibleRect(button, button->boundingRect()).toAlignedRect();
            // Drawn alike, the two pictures match to the pixel; a wide button with
            // a short label changes only where its label is.
            const int needed = std::max(4, box.width() * box.height() / 1000);
            if (changedPixels(disabledLook, enabledLook, box) < needed)
                add(QStringLiteral("disabled"), button,
                    QStringLiteral("the disabled button \"%1\" looks the same as enabled").arg(button->property("text").toString()));
        }
    }

    void checkLanguageAndGlyph(QQuickItem *item, const QString &text)
    {
        {
            const bool interfaceText = item->property("textFormat").toInt() != Qt::PlainText
                    && !item->inherits("QQuickTextInput") && !item->inherits("QQuickTextEdit");
            // The language picker names each language in its own words (its
            // segments' labels are their children or grandchildren).
            const auto isLanguageSegment = [](const QQuickItem *i) {
                return i && i->objectName().startsWith(QLatin1String("language_"));
            };
            const bool languageName = item->parentItem()
                    && (isLanguageSegment(item->parentItem()) || isLanguageSegment(item->parentItem()->parentItem()));
            if (const QString why = m_rules.fault(text, interfaceText); !why.isEmpty() && !languageName && !isFileName(item))
                add(QStringLiteral("language"), item, QLatin1Char('"') + text + QStringLiteral("\": ") + why);
            const QString family = item->property("font").value<QFont>().family();
            if (holdsSymbolGlyph(text) && family != platform::symbols::fontFamily())
                add(QStringLiteral("glyph"), item, QLatin1Char('"') + text + QStringLiteral("\" draws a symbol in ") + family);
        }
    }

    // The colours of the texts below the fold: every scrolling area of `root`
    // is scrolled a page at a time and looked at again.
    void checkScrolledContrast(QQuickWindow *window, QQuickItem *root)
    {
        QList<QQuickItem *> flickables;
        visitVisible(root, [&](QQuickItem *item) {
            if (item->inherits("QQuickFlickable") && !item->inherits("QQuickListView")
                && item->property("contentHeight").toReal() > item->height() + 1)
                flickables.append(item);
        });
        for (QQuickItem *flickable : std::as_const(flickables)) {
            const qreal start = flickable->property("contentY").toReal();
            const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
            for (qreal y = start + flickable->height(); y < end + flickable->height(); y += flickable->height()) {
                flickable->setProperty("contentY", std::min(y, end));
                // grabWindow polishes and renders the scene itself.
                const QImage image = window->grabWindow().convertToFormat(QImage::Format_RGB32);
                visitVisible(flickable, [&](QQuickItem *item) {
                    if (!isTextItem(item))
                        return;
                    const QString text = shownText(item);
                    const QRectF painted = visibleRect(item, paintedTextRect(item));
                    if (!text.trimmed().isEmpty() && painted.width() >= 1 && painted.height() >= 1)
                        checkContrast(image, item, text, painted);
                });
            }
            flickable->setProperty("contentY", start);
        }
    }

    void add(const QString &check, const QQuickItem *item, const QString &what)
    {
        // The sidebar shows on every screen: each fault is told once, where it was first seen.
        const QString fault = check + what + describe(item);
        if (m_seen.contains(fault))
            return;
        m_seen.insert(fault);
        findings.append(QStringLiteral("[%1] %2: %3 (%4)").arg(check, screen, what, describe(item)));
    }

private:
    void checkElided(QQuickItem *item, const QString &text)
    {
        if (!item->inherits("QQuickText") || !item->property("truncated").toBool())
            return;
        if (isInListRow(item) || isInsidePopupOrComboList(item))
            return;
        add(QStringLiteral("clipping"), item, QLatin1Char('"') + text + QStringLiteral("\" is cut off"));
    }

    // A text that runs past an ancestor with `clip: true`: not elided, so not
    // `truncated`, but part of it is never painted. A scrolling area cuts only
    // along the direction it scrolls in, which is not a fault; nor is the cut
    // of an area that holds a scrolling one (a page's stack around its
    // scrolling form) along that direction: the text is scrolled to its edge.
    void checkCutByClippingParent(QQuickItem *item, const QString &text)
    {
        if (!item->inherits("QQuickText") || isInListRow(item) || isInsidePopupOrComboList(item))
            return;
        const QRectF whole = item->mapRectToScene(wholeTextRect(item));
        QRectF shown = whole;
        bool inScrollAcross = false;
        bool inScrollDown = false;
        for (const QQuickItem *i = item->parentItem(); i; i = i->parentItem()) {
            const bool flickable = i->inherits("QQuickFlickable");
            inScrollAcross = inScrollAcross || (flickable && i->property("contentWidth").toReal() > i->width() + 1);
            inScrollDown = inScrollDown || (flickable && i->property("contentHeight").toReal() > i->height() + 1);
            if (!i->clip())
                continue;
            const QRectF box = i->mapRectToScene(i->boundingRect());
            const bool scrollsAcross = inScrollAcross;
            const bool scrollsDown = inScrollDown;
            if (!scrollsAcross) {
                shown.setLeft(std::max(shown.left(), box.left()));
                shown.setRight(std::min(shown.right(), box.right()));
            }
            if (!scrollsDown) {
                shown.setTop(std::max(shown.top(), box.top()));
                shown.setBottom(std::min(shown.bottom(), box.bottom()));
            }
        }
        if (shown.width() <= 0 || shown.height() <= 0)
            return; // cut away entirely: scrolled out of sight
        const qreal lostX = whole.width() - shown.width();
        const qreal lostY = whole.height() - shown.height();
        if (lostX <= 2 && lostY <= 4)
            return;
        add(QStringLiteral("clipping"), item,
            QStringLiteral("\"%1\" runs past a clipping parent (%2 × %3 px of %4 × %5 shown)")
                .arg(text.left(40))
                .arg(qRound(shown.width()))
                .arg(qRound(shown.height()))
                .arg(qRound(whole.width()))
                .arg(qRound(whole.height())));
    }

    // A text laid out in a row or grid whose text runs under a visible control
    // or text beside it (neither elided nor clipped, so neither check above sees
    // it: the neighbour is simply drawn over it). Items a layout is meant to lay
    // over others (badges, overlays) are not laid out by it.
    void checkOverlappedBySibling(QQuickItem *item, const QString &text)
    {
        QQuickItem *layout = item->parentItem();
        if (!item->inherits("QQuickText") || !layout || !layout->inherits("QQuickLayout") || isInListRow(item))
            return;
        const QRectF whole = item->mapRectToScene(wholeTextRect(item));
        for (QQuickItem *sibling : layout->childItems()) {
            if (sibling == item || !sibling->isVisible() || sibling->opacity() <= 0.01 || sibling->width() < 1
                || sibling->height() < 1)
                continue;
            if (!sibling->inherits("QQuickControl") && !isTextItem(sibling))
                continue;
            // Its box (a text field's bounding rectangle is its text's).
            const QRectF over = whole.intersected(sibling->mapRectToScene(QRectF(0, 0, sibling->width(), sibling->height())));
            if (over.width() <= 1 || over.height() <= 1)
                continue;
            add(QStringLiteral("clipping"), item,
                QStringLiteral("\"%1\" runs %2 px under %3").arg(text.left(40)).arg(qRound(over.width())).arg(describe(sibling).section(QStringLiteral(" > "), -1)));
        }
    }

    // A picker that has choices shows the chosen one, whole: not an empty box
    // (a choice list whose labels it cannot read, an index not found), and not
    // cut at its right edge (its field neither elides nor wraps).
    void checkPicker(QQuickItem *picker)
    {
        // Qt's own file dialog lists its name filters whole in its pop-up.
        for (const QQuickItem *i = picker; i; i = i->parentItem()) {
            if (i->parent() && (i->parent()->inherits("QQuickFileDialogImpl") || i->parent()->inherits("QQuickFolderDialogImpl")))
                return;
        }
        const int count = picker->property("count").toInt();
        const QString shown = picker->property("displayText").toString();
        if (count > 0 && shown.trimmed().isEmpty()) {
            add(QStringLiteral("picker"), picker, QStringLiteral("shows nothing though it has %1 choices").arg(count));
            return;
        }
        const auto *field = picker->property("contentItem").value<QQuickItem *>();
        if (!field || shown.isEmpty() || !field->property("contentWidth").isValid())
            return;
        const qreal room = field->width() - field->property("leftPadding").toReal() - field->property("rightPadding").toReal();
        const qreal needed = field->property("contentWidth").toReal();
        if (needed > room + 1.5) {
            add(QStringLiteral("clipping"), picker,
                QStringLiteral("the picker's \"%1\" needs %2 px, has %3").arg(shown).arg(qRound(needed)).arg(qRound(room)));
            return;
        }
        // Every other choice is shown in the field once picked (and in the list
        // the picker opens at its own width, which has a little more room):
        // none may be cut there either.
        // (Only where the choices' texts are what it shows: a picker that
        // words its choices itself shows a text of its own.)
        const auto textAt = [picker](int i) {
            QString text;
            QMetaObject::invokeMethod(picker, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
            return text;
        };
        const int current = picker->property("currentIndex").toInt();
        if (current < 0 || textAt(current) != shown)
            return;
        const QFontMetricsF metrics(picker->property("font").value<QFont>());
        for (int i = 0; i < count; ++i) {
            const QString choice = textAt(i);
            const qreal wanted = metrics.horizontalAdvance(choice);
            if (wanted > room + 1.5) {
                add(QStringLiteral("clipping"), picker,
                    QStringLiteral("the picker's choice \"%1\" needs %2 px, has %3").arg(choice).arg(qRound(wanted)).arg(qRound(room)));
                return;
            }
        }
    }

    // A button, switch or tab narrower than what it shows.
    void checkControlFits(QQuickItem *control)
    {
        if (!(control->inherits("QQuickAbstractButton") || control->inherits("QQuickTabButton")))
            return;
        const qreal needed = control->property("implicitContentWidth").toReal() + control->property("leftPadding").toReal()
                + control->property("rightPadding").toReal();
        const QString text = control->property("text").toString();
        if (text.isEmpty() || needed <= control->width() + 1.5)
            return;
        // A label that wraps onto more lines needs less width than its one-line
        // width; whether it still fits is the elision check's.
        const auto *content = control->property("contentItem").value<QQuickItem *>();
        if (content && content->inherits("QQuickText") && content->property("wrapMode").toInt() != 0)
            return;
        add(QStringLiteral("clipping"), control,
            QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(qRound(needed)).arg(qRound(control->width())));
    }

    // A symbol name the table lacks draws the neutral fallback; a button that
    // shows only a symbol says what it does in a tooltip.
    void checkSymbolAndTooltip(QQuickItem *item)
    {
        const QVariant symbol = item->property("symbol");
        if (symbol.metaType().id() == QMetaType::QString && !symbol.toString().isEmpty()
            && !platform::symbols::isKnown(symbol.toString()))
            add(QStringLiteral("glyph"), item, QStringLiteral("unknown symbol name \"%1\"").arg(symbol.toString()));
        if (!item->inherits("QQuickAbstractButton") || !item->property("text").toString().isEmpty()
            || item->inherits("QQuickCheckBox") || item->inherits("QQuickSwitch") || item->inherits("QQuickRadioButton"))
            return;
        auto *content = item->property("contentItem").value<QQuickItem *>();
        if (!content || content->property("symbol").toString().isEmpty())
            return;
        QString tip;
        for (QObject *child : item->children()) {
            if (child->inherits("QQuickToolTipAttached"))
                tip = child->property("text").toString();
        }
        if (tip.trimmed().isEmpty())
            add(QStringLiteral("tooltip"), item,
                QStringLiteral("the \"%1\" button shows only a symbol and has no tooltip").arg(content->property("symbol").toString()));
    }

    void checkContrast(const QImage &image, QQuickItem *item, const QString &text, const QRectF &painted)
    {
        if (!hasReadableText(text) || partOfDisabledControl(item))
            return;
        if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
            // Placeholders and typed text are drawn on the field's own background.
        }
        QColor color = item->property("color").value<QColor>();
        const qreal alpha = color.alphaF() * effectiveOpacity(item);
        const QRect box = painted.toAlignedRect().intersected(image.rect());
        if (box.isEmpty())
            return;
        const auto background = backgroundIn(image, box, color.rgb());
        QColor behind = background ? QColor(*background) : color;
        // The colour the text is drawn in, over what is behind it.
        QColor shown = QColor::fromRgbF(color.redF() * alpha + behind.redF() * (1 - alpha),
                                        color.greenF() * alpha + behind.greenF() * (1 - alpha),
                                        color.blueF() * alpha + behind.blueF() * (1 - alpha));
        const double ratio = contrast(shown, behind);
        const double needed = isLargeText(item) ? 3.0 : 4.5;
        if (ratio + 0.005 < needed) {
            add(QStringLiteral("contrast"), item,
                QStringLiteral("\"%1\" %2 on %3: %4:1").arg(text.left(40), shown.name(), behind.name(),
                                                          QString::number(ratio, 'f', 2)));
        }
    }

    QString m_language;
    bool m_dark = false;
    LanguageRules m_rules;
    QSet<QString> m_seen;
};

struct ScreenChecksRig {
    test::TestPreferences preferences;
    platform::MemorySecretBackend secrets;
    // The program's own client, as main() hands it in: the library, playlist,
    // profile, moderation and messages screens build their default services on
    // APIClient::shared(), so a client of the rig's own would leave them
    // without the DJ's tokens and every load of theirs refused.
    webservice::APIClient &client = webservice::APIClient::shared();
    app::OnboardingGuideManager guide {preferences.store()};
    app::DemoDataManager demo {preferences.store()};
    live::test::FakeNotifier notifier;
    live::test::ManualScheduler splashClock;
    QList<QRect> screens {QRect(0, 0, 1920, 1080)};
    std::unique_ptr<app::JukoraApp> app;

    explicit ScreenChecksRig(const QString &server)
    {
        webservice::ServerTarget::setOverride(server);
        app = std::make_unique<app::JukoraApp>(app::JukoraAppParts {
            secrets, client, preferences.store(), guide, demo, notifier, &splashClock, [] {}, [this] { return screens; }});
    }
    ~ScreenChecksRig()
    {
        app.reset();
        webservice::ServerTarget::setOverride(QString());
    }
};

QString screenshotDir()
{
    return qEnvironmentVariable("JUKORA_SCREENSHOT_DIR");
}

// The default window size first (every check), then the minimum (clipping).
const QList<QSize> &windowSizes()
{
    static const QList<QSize> sizes {QSize(1200, 800), QSize(900, 600)};
    return sizes;
}

// Waits until the item tree below `root` shows the same texts twice in a row:
// the screen's loads have landed. `boxes`: also in boxes of the same size (a
// resized window's layouts have followed).
void waitForSettledTexts(QQuickItem *root, bool boxes = false)
{
    const auto snapshot = [root, boxes] {
        QStringList texts;
        visitVisible(root, [&](QQuickItem *item) {
            if (!isTextItem(item))
                return;
            texts.append(shownText(item));
            if (boxes)
                texts.append(QStringLiteral("%1x%2").arg(item->width()).arg(item->height()));
        });
        return texts;
    };
    QStringList last = snapshot();
    int same = 0;
    settleUntil([&] {
        const QStringList now = snapshot();
        same = now == last ? same + 1 : 0;
        last = now;
        return same >= 3;
    }, 5'000);
}

// Resizes the window under what it shows and waits until the layouts below
// `root` have followed.
void resizeWindow(QQuickWindow *window, QSize size, QQuickItem *root)
{
    if (window->size() == size && window->contentItem()->size() == QSizeF(size))
        return;
    window->resize(size);
    settleUntil([&] { return window->contentItem()->size() == QSizeF(size); });
    waitForSettledTexts(root, true);
}

// The window sizes, the one the window has now first: what is shown is looked
// at in that size before the window is resized under it.
QList<QSize> sizesFrom(QQuickWindow *window)
{
    QList<QSize> sizes = windowSizes();
    if (window->size() == sizes.last())
        std::reverse(sizes.begin(), sizes.end());
    return sizes;
}

// Looks at what `root` shows in every window size, the window resized under
// it (nothing is loaded anew): at the default size every check (colours and
// language only when `judgeColors`; then `atDefaultSize` runs), at the
// minimum size clipping. The window keeps the size it was looked at last in.
void lookInEverySize(ScreenWalk &walk, QQuickWindow *window, QQuickItem *root, const QString &name, bool judgeColors,
                     const std::function<void()> &atDefaultSize = {})
{
    for (const QSize size : sizesFrom(window)) {
        const bool defaultSize = size == windowSizes().first();
        resizeWindow(window, size, root);
        walk.screen = name + QLatin1Char(' ') + QString::number(size.width());
        walk.buttonEdgesChecked = name == QLatin1String("dashboard");
        walk.check(window, root, !defaultSize || !judgeColors);
        walk.buttonEdgesChecked = false;
        if (defaultSize && atDefaultSize)
            atDefaultSize();
    }
}

// Shows a destination and waits until its screen is loaded: the screen's item,
// or none.
QQuickItem *showDestination(live::AppStore &store, QQuickWindow *window, Nav destination)
{
    store.setSelectedNavigation(destination);
    QQuickItem *screenItem = nullptr;
    settleUntil([&] {
        QQuickItem *loader = findNamedItem(window->contentItem(), QStringLiteral("detailScreen"));
        screenItem = loader && loader->property("status").toInt() == 1 ? loader->property("item").value<QQuickItem *>()
                                                                      : nullptr;
        return screenItem != nullptr;
    });
    return screenItem;
}

// What a screen shows once the walk's data is in (its event, request, message,
// profile, library, playlist and ban, and the demo data): lists with rows, parts
// that are shown, and grids whose cells are laid out (none lies on another).
struct FilledScreen {
    Nav destination {};
    QStringList lists {};
    QStringList parts {};
    QStringList grids {};
};

const QList<FilledScreen> &filledScreens()
{
    static const QList<FilledScreen> screens {
        // The service's warning of an automatic ban, as a banner.
        {Nav::dashboard, {}, {QStringLiteral("notificationBanners")}},
        {Nav::requests, {QStringLiteral("requestList")}, {}},
        {Nav::messages, {QStringLiteral("conversationList")}, {}},
        {Nav::library, {QStringLiteral("libraryList")}, {}},
        {Nav::playlists, {QStringLiteral("playlistList")}, {}},
        {Nav::profiles, {QStringLiteral("profileList")}, {}},
        {Nav::events, {QStringLiteral("eventList")}, {}},
        {Nav::statistics, {}, {QStringLiteral("statsContent"), QStringLiteral("statusTrack"), QStringLiteral("topRequested")},
         {QStringLiteral("tiles")}},
        {Nav::moderation, {QStringLiteral("banList")}, {}},
        {Nav::contests, {QStringLiteral("contestList")}, {}},
        {Nav::adManager, {QStringLiteral("adList")}, {}},
    };
    return screens;
}

// Why a screen does not show its content yet: something still loading (a
// running busy indicator, a part named "…loading…"), or a list of
// `filledScreens` without rows or a part not shown. Empty when it is filled.
QString notYetFilled(QQuickItem *screen, Nav destination)
{
    QString loading;
    visitVisible(screen, [&](QQuickItem *item) {
        const bool busy = item->inherits("QQuickBusyIndicator") && item->property("running").toBool();
        if (loading.isEmpty() && (busy || item->objectName().contains(QLatin1String("loading"), Qt::CaseInsensitive)))
            loading = describe(item) + QStringLiteral(" is shown");
    });
    if (!loading.isEmpty())
        return loading;
    for (const FilledScreen &filled : filledScreens()) {
        if (filled.destination != destination)
            continue;
        for (const QString &name : filled.lists) {
            QQuickItem *list = findNamedItem(screen, name);
            if (!list || !list->isVisible() || list->property("count").toInt() < 1 || list->height() <= 0)
                return name + QStringLiteral(" shows no rows");
        }
        for (const QString &name : filled.parts) {
            QQuickItem *part = findNamedItem(screen, name);
            if (!part || !part->isVisible() || part->width() <= 0 || part->height() <= 0)
                return name + QStringLiteral(" is not shown");
        }
        for (const QString &name : filled.grids) {
            QQuickItem *grid = findNamedItem(screen, name);
            if (!grid)
                return name + QStringLiteral(" is not shown");
            QList<QRectF> cells;
            for (QQuickItem *cell : grid->childItems()) {
                if (!cell->isVisible())
                    continue;
                const QRectF box(cell->position(), cell->size());
                for (const QRectF &other : std::as_const(cells)) {
                    if (box.intersects(other))
                        return name + QStringLiteral(" is not laid out yet");
                }
                cells.append(box);
            }
        }
    }
    return {};
}

// Waits until the screen shows its content; a screen that stays loading or
// empty is a finding (its checks would look at the wrong state).
void waitUntilFilled(ScreenWalk &walk, QQuickItem *screen, Nav destination, const QString &where)
{
    QString why;
    if (!QTest::qWaitFor([&] {
            why = notYetFilled(screen, destination);
            return why.isEmpty();
        }, jukora::test::kGiveUpMs))
        walk.findings.append(QStringLiteral("[filled] %1: %2").arg(where, why));
}

// Screens whose lists are still empty before the walk's data goes in, and the
// part each then shows instead (how to make the first one): looked at like the
// filled screens, so an empty state that is clipped, unreadable or in the
// other language is found too.
struct EmptyScreen {
    Nav destination;
    QString part;
};

const QList<EmptyScreen> &emptyScreens()
{
    static const QList<EmptyScreen> screens {
        {Nav::library, QStringLiteral("noLibraries")},
        {Nav::playlists, QStringLiteral("emptyView")},
        {Nav::profiles, QStringLiteral("emptyView")},
        {Nav::moderation, QStringLiteral("noBans")},
    };
    return screens;
}

// Waits until nothing loads and the empty state is shown; else a finding.
void waitUntilEmptyStateShows(ScreenWalk &walk, QQuickItem *screen, const EmptyScreen &empty, const QString &where)
{
    QString why;
    if (!QTest::qWaitFor([&] {
            why.clear();
            visitVisible(screen, [&](QQuickItem *item) {
                const bool busy = item->inherits("QQuickBusyIndicator") && item->property("running").toBool();
                if (busy || item->objectName().contains(QLatin1String("loading"), Qt::CaseInsensitive))
                    why = describe(item) + QStringLiteral(" is shown");
            });
            if (!why.isEmpty())
                return false;
            QQuickItem *part = findNamedItem(screen, empty.part);
            if (!part || !part->isVisible() || part->width() <= 0 || part->height() <= 0)
                why = empty.part + QStringLiteral(" is not shown");
            return why.isEmpty();
        }, jukora::test::kGiveUpMs))
        walk.findings.append(QStringLiteral("[empty] %1: %2").arg(where, why));
}

QList<QObject *> popupsBelow(QObject *root)
{
    QList<QObject *> out;
    for (QObject *child : root->findChildren<QObject *>()) {
        if (child->inherits("QQuickPopup") && !child->inherits("QQuickMenu") && !child->inherits("QQuickToolTip"))
            out.append(child);
    }
    return out;
}

// The window's pop-up layer: sheets and Qt's own dialogs are drawn on it.
QQuickItem *overlayOf(QQuickWindow *window)
{
    for (QQuickItem *child : windowRoot(window)->childItems()) {
        if (child->inherits("QQuickOverlay"))
            return child;
    }
    return nullptr;
}

// Looks at an opened pop-up in every window size and saves its picture. A
// screen may keep a sheet of its own open (bound to its state); a pop-up under
// another one's dimming is not judged by its colours.
void lookAtPopup(ScreenWalk &walk, QQuickWindow *window, QObject *popup, const QList<QObject *> &others, const QString &where)
{
    QQuickItem *popupItem = popup->property("contentItem").value<QQuickItem *>();
    if (popupItem && popupItem->parentItem())
        popupItem = popupItem->parentItem();
    if (!popupItem)
        return;
    waitForSettledTexts(popupItem);
    const bool covered = std::any_of(others.cbegin(), others.cend(), [popup](QObject *other) {
        return other != popup && other->property("visible").toBool() && other->property("modal").toBool();
    });
    const QString name = popup->objectName().isEmpty() ? QStringLiteral("popup") : popup->objectName();
    const QString shots = screenshotDir();
    lookInEverySize(walk, window, popupItem, where + QLatin1Char('/') + name, !covered, [&] {
        if (!shots.isEmpty() && !popup->objectName().isEmpty())
            window->grabWindow().save(shots + QStringLiteral("/%1-%2-%3.png")
                                              .arg(walk.tag, QString(where).replace(QLatin1Char('/'), QLatin1Char('-')), name));
    });
}

// Opens every sheet, pop-up and Qt dialog (file, folder and save dialogs) below
// `root` that was not opened before, looks at it in every window size and
// closes it again.
void walkPopups(ScreenWalk &walk, QQuickWindow *window, QQuickItem *root, const QString &where, QSet<QObject *> &opened)
{
    const QString shots = screenshotDir();
    const QList<QObject *> popups = popupsBelow(root);
    for (QObject *popup : popups) {
        if (opened.contains(popup))
            continue;
        opened.insert(popup);
        QMetaObject::invokeMethod(popup, "open");
        if (!QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, jukora::test::kGiveUpMs))
            continue;
        lookAtPopup(walk, window, popup, popups, where);
        QMetaObject::invokeMethod(popup, "close");
        settleUntil([&] { return !popup->property("visible").toBool(); });
    }
    // Qt's own dialogs are not pop-ups of the screen: opened, they put theirs on
    // the window's pop-up layer.
    for (QObject *dialog : root->findChildren<QObject *>()) {
        if (!dialog->inherits("QQuickAbstractDialog") || opened.contains(dialog))
            continue;
        opened.insert(dialog);
        QMetaObject::invokeMethod(dialog, "open");
        if (!QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }, jukora::test::kGiveUpMs))
            continue;
        if (QQuickItem *overlay = overlayOf(window)) {
            waitForSettledTexts(overlay);
            const QString name = dialog->objectName().isEmpty() ? QString::fromLatin1(dialog->metaObject()->className()).section(QLatin1Char('_'), 0, 0)
                                                                : dialog->objectName();
            lookInEverySize(walk, window, overlay, where + QLatin1Char('/') + name, true, [&] {
                if (!shots.isEmpty())
                    window->grabWindow().save(shots + QStringLiteral("/%1-%2-%3.png")
                                                      .arg(walk.tag, QString(where).replace(QLatin1Char('/'), QLatin1Char('-')), name));
            });
        }
        QMetaObject::invokeMethod(dialog, "reject");
        settleUntil([&] { return !dialog->property("visible").toBool(); });
    }
}

// The first object below `root` that has all of the named properties.
QObject *objectWith(QObject *root, std::initializer_list<const char *> properties)
{
    for (QObject *object : root->findChildren<QObject *>()) {
        if (std::all_of(properties.begin(), properties.end(),
                        [object](const char *name) { return object->metaObject()->indexOfProperty(name) >= 0; }))
            return object;
    }
    return nullptr;
}

// A sheet that only a state of its view opens (bound to the view's model):
// `show` opens it the way the view does; closing it is the pop-up's own.
struct StateSheet {
    QObject *popup = nullptr;
    std::function<void()> show;
};

// The k-th state of a view a screen makes on demand: its name (empty when
// there are no more) and the sheets only that state opens.
struct OnDemandState {
    QString name;
    QList<StateSheet> sheets;
};

// A view that a screen makes only on demand (a tab's screen, a source's match
// screen, a match session at its end): `reach` brings up its k-th state.
struct OnDemandView {
    Nav destination;
    std::function<OnDemandState(QQuickItem *screen, int k)> reach;
};

// `finishMatch` brings a Spotify match screen to the end of a session (or says
// why it did not get there).
QList<OnDemandView> onDemandViews(const std::function<QString(matchscreens::SpotifyMatchView &)> &finishMatch)
{
    return {
        // The marketing tabs past the first: each tab's screen is made at its first showing.
        {Nav::media, [](QQuickItem *screen, int k) -> OnDemandState {
             QList<QQuickItem *> tabs;
             visitVisible(screen, [&](QQuickItem *item) {
                 if (item->objectName() == QLatin1String("mediaTab"))
                     tabs.append(item);
             });
             if (k + 1 >= tabs.size())
                 return {};
             QMetaObject::invokeMethod(tabs.at(k + 1), "clicked");
             QQuickItem *stack = findNamedItem(screen, QStringLiteral("mediaTabScreen"));
             settleUntil([&] {
                 const QList<QQuickItem *> loaders = stack ? stack->childItems() : QList<QQuickItem *>();
                 return stack && stack->property("currentIndex").toInt() == k + 1 && loaders.size() > k + 1
                         && loaders.at(k + 1)->property("status").toInt() == 1;
             });
             return {QStringLiteral("tab%1").arg(k + 2), {}};
         }},
        // The match screens of the streaming sources in the import screen; the
        // Spotify screen also at the end of a session (matched, imported and
        // exported to Apple Music), with the sheets it offers only then.
        {Nav::musikImport, [finishMatch](QQuickItem *screen, int k) -> OnDemandState {
             QObject *model = objectWith(screen, {"selectedSource", "showsMatchScreen"});
             const auto showSource = [&](const QString &source) {
                 model->setProperty("selectedSource", source);
                 QQuickItem *loader = nullptr;
                 settleUntil([&] {
                     loader = findNamedItem(screen, QStringLiteral("matchScreen"));
                     return loader && loader->isVisible() && loader->property("status").toInt() == 1;
                 });
                 return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
             };
             if (!model)
                 return {};
             if (k == 0) {
                 showSource(QStringLiteral("Spotify"));
                 return {QStringLiteral("Spotify"), {}};
             }
             if (k == 1) {
                 QQuickItem *matchItem = showSource(QStringLiteral("Spotify"));
                 auto *view = matchItem ? qobject_cast<matchscreens::SpotifyMatchView *>(
                                  matchItem->property("model").value<QObject *>())
                                        : nullptr;
                 const QString missed = view ? finishMatch(*view) : QStringLiteral("no Spotify match screen");
                 if (!missed.isEmpty()) {
                     ADD_FAILURE() << "the Spotify match session did not come to its end: " << missed.toStdString();
                     return {};
                 }
                 const QPointer<matchscreens::SpotifyMatchView> shown(view);
                 return {QStringLiteral("Spotify-finished"),
                         {{matchItem->findChild<QObject *>(QStringLiteral("exportSheet")),
                           [shown] { if (shown) shown->setShowExportSheet(true); }},
                          {matchItem->findChild<QObject *>(QStringLiteral("notFoundSheetPopup")),
                           [shown] { if (shown) shown->setShowAppleMusicNotFound(true); }}}};
             }
             if (k == 2) {
                 showSource(QStringLiteral("Apple Music"));
                 return {QStringLiteral("AppleMusic"), {}};
             }
             return {};
         }},
        // The new-event sheet with a date: its calendar (weekday names and
        // days) on the sheet's panel.
        {Nav::events, [](QQuickItem *screen, int k) -> OnDemandState {
             QObject *view = objectWith(screen, {"showNewEventSheet", "newForm"});
             QObject *sheet = screen->findChild<QObject *>(QStringLiteral("newEventSheet"));
             if (!view || !sheet || k > 0)
                 return {};
             const QPointer<QObject> shown(view);
             return {QStringLiteral("new-event-with-date"),
                     {{sheet, [shown] {
                           if (!shown)
                               return;
                           if (auto *form = shown->property("newForm").value<QObject *>())
                               form->setProperty("startsAtEnabled", true);
                           shown->setProperty("showNewEventSheet", true);
                       }}}};
         }},
        // A chosen contest: its detail with the toolbar's buttons, then with
        // its design editor open (the font presets, one of them chosen).
        {Nav::contests, [](QQuickItem *screen, int k) -> OnDemandState {
             QObject *view = objectWith(screen, {"selectedContestId", "hasSelectedContest"});
             QQuickItem *list = findNamedItem(screen, QStringLiteral("contestList"));
             if (!view || !list || k > 1)
                 return {};
             const auto detailModel = [&]() -> QObject * {
                 QQuickItem *detail = findNamedItem(screen, QStringLiteral("contestDetail"));
                 return detail ? detail->property("model").value<QObject *>() : nullptr;
             };
             if (k == 0) {
                 QQuickItem *first = nullptr;
                 QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
                 if (!first)
                     return {};
                 view->setProperty("selectedContestId", first->property("contestId"));
                 settleUntil([&] {
                     QObject *model = detailModel();
                     return model && !model->property("contest").toMap().isEmpty();
                 });
                 return {QStringLiteral("chosen"), {}};
             }
             QObject *model = detailModel();
             if (!model)
                 return {};
             if (!model->property("showDesignEditor").toBool())
                 QMetaObject::invokeMethod(model, "toggleDesignEditor");
             settleUntil([&] { return findNamedItem(screen, QStringLiteral("contestDesignEditor")) != nullptr; });
             return {QStringLiteral("chosen-design"), {}};
         }},
    };
}

// When `navigation` is a step of the guide: shows the guide's card on that step
// beside the loaded screen (the card stays up from step to step, as for a DJ
// who follows the guide) and fails on an enabled control of the screen under
// the card, or a card that runs out of the window.
void checkGuideCard(ScreenWalk &walk, app::OnboardingGuideManager &guide, QQuickWindow *window, QQuickItem *screenItem,
                    const QString &navigation, QSize size)
{
    const QList<app::OnboardingStep> &steps = app::OnboardingGuideManager::allSteps();
    const auto step = std::find_if(steps.cbegin(), steps.cend(),
                                   [&](const app::OnboardingStep &s) { return s.navigation == navigation; });
    if (step == steps.cend())
        return;
    guide.setCurrentStepIndex(step->index);
    guide.setActive(true);
    guide.setPanelVisible(true);
    QQuickItem *card = findNamedItem(window->contentItem(), QStringLiteral("guidePanel"));
    QObject *mainModel = card ? objectWith(card->parentItem(), {"panelY", "showsGuidePanel"}) : nullptr;
    ASSERT_TRUE(card && mainModel);
    // Where the card comes to rest (it glides there), once the screen has made
    // room and the highlighted row has told its place.
    const auto restingCard = [&] {
        QQuickItem *mainView = card->parentItem();
        return mainView->mapRectToScene(QRectF(card->x(), card->property("restingY").toReal(), card->width(), card->height()));
    };
    QRectF cardRect;
    QRectF screenRect;
    int still = 0;
    settleUntil([&] {
        const QRectF nowCard = card->isVisible() ? restingCard() : QRectF();
        const QRectF nowScreen = screenItem->mapRectToScene(screenItem->boundingRect());
        still = nowCard == cardRect && nowScreen == screenRect && !nowCard.isEmpty() ? still + 1 : 0;
        cardRect = nowCard;
        screenRect = nowScreen;
        return still >= 2;
    });
    walk.screen = QStringLiteral("guide on ") + navigation + QLatin1Char(' ') + QString::number(size.width());
    if (!QRectF(QPointF(0, 0), window->size()).contains(cardRect))
        walk.findings.append(QStringLiteral("[guide] %1: the card runs out of the window").arg(walk.screen));
    for (const QString &covered : controlsUnder(screenItem, cardRect))
        walk.findings.append(QStringLiteral("[guide] %1: the card covers %2").arg(walk.screen, covered));
    // Nor the sidebar's row it explains.
    const QRectF row = card->parentItem()->mapRectToScene(mainModel->property("highlightedItemFrame").toRectF());
    if (const QRectF over = row.intersected(cardRect); over.width() > 1 && over.height() > 1)
        walk.findings.append(QStringLiteral("[guide] %1: the card covers the highlighted row").arg(walk.screen));
    // The screen, moved aside for the card, still fits what it shows, at the
    // default and at the minimum window size.
    walk.check(window, screenItem, true);
    // The card's own texts and the sidebar's step badge, as the DJ reads them.
    settleUntil([&] { return card->mapRectToScene(card->boundingRect()) == cardRect; });
    walk.check(window, card, false);
    if (QQuickItem *badge = findNamedItem(window->contentItem(), QStringLiteral("guideMiniBadge")))
        walk.check(window, badge, false);
    const QString shots = screenshotDir();
    if (!shots.isEmpty()) {
        settleUntil([&] { return card->mapRectToScene(card->boundingRect()) == cardRect; });
        window->grabWindow().save(shots + QStringLiteral("/%1-guide-%2-%3.png").arg(walk.tag, navigation).arg(size.width()));
    }
}

// The binding loops Qt reports while it lives (one on a role of a control's
// palette is told without a file).
struct BindingLoops {
    QStringList lines;
    int sink = log::addSink([this](QtMsgType, const QString &line) {
        if (line.contains(QLatin1String("Binding loop detected")))
            lines << line;
    });
    ~BindingLoops() { log::removeSink(sink); }
};

void walkAllScreens(const QString &language, bool dark)
{
    BindingLoops loops;
    test::StandInService service;
    ASSERT_TRUE(service.start());
    matchscreens::test::FinishedMatch finishedMatch; // outlives the screens that use it
    ScreenChecksRig rig(service.base());
    rig.app->settings().update([&](AppSettings &s) {
        s.language = language;
        s.appearanceMode = dark ? AppearanceMode::dark : AppearanceMode::light;
    });
    ASSERT_TRUE(rig.app->start());
    QQuickWindow *window = rig.app->mainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.app->auth().state() == webservice::AuthStore::State::Unauthenticated; },
                                jukora::test::kGiveUpMs));
    rig.splashClock.advance(3000ms);
    ScreenWalk walk(language, dark);
    walk.tag = language + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return findNamedItem(window->contentItem(), QStringLiteral("loginView")); }, jukora::test::kGiveUpMs));
    waitForSettledTexts(window->contentItem());
    walk.screen = QStringLiteral("sign-in");
    walk.check(window, windowRoot(window), false);
    const QString shots = screenshotDir();
    const QString tag = language + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        window->grabWindow().save(shots + QStringLiteral("/%1-sign-in.png").arg(tag));
    }
    // With the terms accepted the buttons are no longer faded out: a sign-in
    // path that cannot be taken must still look disabled.
    {
        QObject *loginModel = objectWith(findNamedItem(window->contentItem(), QStringLiteral("loginView")),
                                         {"acceptedTerms", "showEmailFlow"});
        ASSERT_NE(loginModel, nullptr);
        loginModel->setProperty("acceptedTerms", true);
        waitForSettledTexts(window->contentItem());
        walk.screen = QStringLiteral("sign-in, terms accepted");
        walk.check(window, windowRoot(window), false);
        if (!shots.isEmpty())
            window->grabWindow().save(shots + QStringLiteral("/%1-sign-in-accepted.png").arg(tag));
    }
    // The e-mail sheet, opened on the sign-in backdrop.
    {
        QObject *login = findNamedItem(window->contentItem(), QStringLiteral("loginView"));
        QObject *sheet = login->findChild<QObject *>(QStringLiteral("emailSheet"));
        ASSERT_NE(sheet, nullptr);
        for (QObject *child : login->findChildren<QObject *>()) {
            if (child->metaObject()->indexOfProperty("showEmailFlow") >= 0)
                child->setProperty("showEmailFlow", true);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, jukora::test::kGiveUpMs));
        QQuickItem *sheetItem = sheet->property("contentItem").value<QQuickItem *>()->parentItem();
        waitForSettledTexts(sheetItem);
        walk.screen = QStringLiteral("sign-in/e-mail sheet");
        walk.check(window, sheetItem, false);
        if (!shots.isEmpty())
            window->grabWindow().save(shots + QStringLiteral("/%1-sign-in-email.png").arg(tag));
        // The code step, after the stand-in has sent a code.
        QObject *emailStep = objectWith(login, {"email", "code", "step"});
        ASSERT_NE(emailStep, nullptr);
        const int enterEmail = emailStep->property("step").toInt();
        emailStep->setProperty("email", QStringLiteral("dj@example.com"));
        QMetaObject::invokeMethod(emailStep, "sendCode");
        ASSERT_TRUE(QTest::qWaitFor([&] { return emailStep->property("step").toInt() != enterEmail; }, jukora::test::kGiveUpMs));
        waitForSettledTexts(sheetItem);
        walk.screen = QStringLiteral("sign-in/code sheet");
        walk.check(window, sheetItem, false);
        if (!shots.isEmpty())
            window->grabWindow().save(shots + QStringLiteral("/%1-sign-in-code.png").arg(tag));
        for (QObject *child : login->findChildren<QObject *>()) {
            if (child->metaObject()->indexOfProperty("showEmailFlow") >= 0)
                child->setProperty("showEmailFlow", false);
        }
        settleUntil([&] { return !sheet->property("visible").toBool(); });
    }

    // Signed in with an event and a guest's request and message, then the demo data.
    ASSERT_TRUE(service.signIn(rig.app->auth(), QStringLiteral("dj@example.com")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return findNamedItem(window->contentItem(), QStringLiteral("mainView")); }, jukora::test::kGiveUpMs));
    // The welcome sheet of a first start; its button loads the demo data.
    QQuickItem *mainView = findNamedItem(window->contentItem(), QStringLiteral("mainView"));
    ASSERT_NE(mainView, nullptr);
    QObject *welcome = mainView->findChild<QObject *>(QStringLiteral("welcomeSheet"));
    ASSERT_NE(welcome, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return welcome->property("opened").toBool(); }, jukora::test::kGiveUpMs));
    QQuickItem *welcomeItem = welcome->property("contentItem").value<QQuickItem *>();
    QQuickItem *loadDemo = findNamedItem(welcomeItem, QStringLiteral("loadDemoButton"));
    ASSERT_NE(loadDemo, nullptr);
    walk.screen = QStringLiteral("welcome");
    waitForSettledTexts(welcomeItem->parentItem());
    walk.check(window, welcomeItem->parentItem(), false);
    QMetaObject::invokeMethod(loadDemo, "clicked");
    const QString eventId = QStringLiteral("party-1");
    ASSERT_TRUE(service.createEvent(rig.client, eventId, QStringLiteral("DJ Checks"), QStringLiteral("Summer Party")));
    // Before the data goes in: the empty states of the screens that will have lists
    // (the guide's card is looked at with its steps, last).
    rig.guide.abortGuide();
    // A screen once its texts have settled, in both window sizes, with its picture.
    const auto lookAtScreen = [&](QQuickItem *screenItem, const QString &where) {
        waitForSettledTexts(window->contentItem());
        lookInEverySize(walk, window, window->contentItem(), where, true, [&] {
            walk.checkScrolledContrast(window, screenItem);
            if (!shots.isEmpty())
                window->grabWindow().save(shots + QStringLiteral("/%1-%2.png").arg(tag, where));
        });
    };
    for (const EmptyScreen &empty : emptyScreens()) {
        const QString where = QString::fromLatin1(QMetaEnum::fromType<Nav>().valueToKey(int(empty.destination))) +
                              QStringLiteral("-empty");
        QQuickItem *screenItem = showDestination(rig.app->store(), window, empty.destination);
        ASSERT_NE(screenItem, nullptr) << where.toStdString();
        waitUntilEmptyStateShows(walk, screenItem, empty, where);
        lookAtScreen(screenItem, where);
    }
    // A DJ profile, the event's library of two tracks, a playlist and a banned
    // device: the profiles, library, playlists and moderation screens have lists.
    const auto post = [&](const QString &path, const QJsonObject &body) {
        return bool(QCoro::waitFor(rig.client.authorizedPost(path, QJsonDocument(body).toJson())));
    };
    ASSERT_TRUE(post(QStringLiteral("/api/dj/profiles"), {{"profileName", "DJ Checks"}, {"djPin", "2580"}}));
    ASSERT_TRUE(post(QStringLiteral("/api/events/%1/tracks").arg(eventId),
                     {{"tracks", QJsonArray {QJsonObject {{"title", "Blue Monday"}, {"artist", "New Order"}},
                                             QJsonObject {{"title", "Night Drive"}, {"artist", "Mia Lane"}}}}}));
    ASSERT_TRUE(post(QStringLiteral("/api/playlists"), {{"name", "Warm-up"}, {"source", "spotify"}, {"sourcePlaylistId", ""}}));
    ASSERT_TRUE(post(QStringLiteral("/api/moderation/bans"),
                     {{"deviceId", "device-0002"}, {"reason", "Spam"}, {"banType", "permanent"}}));
    SavedEvent saved;
    saved.id = eventId;
    saved.eventName = QStringLiteral("Summer Party");
    saved.djName = QStringLiteral("DJ Checks");
    SavedEvent::upsert(saved, rig.preferences.store());
    live::AppStore &store = rig.app->store();
    QCoro::waitFor(store.session()->setEventActive(saved));
    ASSERT_TRUE(store.event());
    service.guestPost(eventId, QStringLiteral("requests"),
                      {{"title", "Blue Monday"}, {"artist", "New Order"}, {"guestName", "Mia"},
                       {"deviceId", "device-0001"}, {"sessionId", "session-0001"}});
    service.guestPost(eventId, QStringLiteral("messages"),
                      {{"content", "Happy birthday, Tom!"}, {"guestName", "Mia"}, {"deviceId", "device-0001"},
                       {"sessionId", "session-0001"}});
    // A guest who floods messages is banned by the service, which warns the
    // DJ: the dashboard shows the warning's banner, the moderation screen the
    // automatic ban with the service's reason.
    ASSERT_TRUE(bool(QCoro::waitFor(rig.client.authorizedPatch(
        QStringLiteral("/api/moderation/settings"),
        QJsonDocument(QJsonObject {{"autoBanEnabled", true}, {"requestsPerWindow", 20}, {"messagesPerWindow", 1},
                                   {"windowMinutes", 10}, {"banDurationMinutes", 60}, {"nameBlocklist", QJsonArray {}}})
            .toJson()))));
    ASSERT_TRUE(bool(QCoro::waitFor(rig.client.authorizedPatch(QStringLiteral("/api/events/%1/preferences").arg(eventId),
                                                               R"({"messageCooldownSeconds": 0})"))));
    for (int i = 0; i < 2; ++i) {
        service.guestPost(eventId, QStringLiteral("messages"),
                          {{"content", "Spam"}, {"guestName", "Lou"}, {"deviceId", "device-0003"},
                           {"sessionId", "session-0003"}});
    }

    const QMetaEnum destinations = QMetaEnum::fromType<Nav>();
    rig.guide.abortGuide();

    // A match session at its end, for the sheets the Spotify screen offers only then.
    const auto finishMatch = [&](matchscreens::SpotifyMatchView &view) {
        return finishedMatch.finish(view, rig.preferences.store(), *store.settingsStore());
    };
    // Each screen, sheet and view is loaded once and looked at in both window
    // sizes, the window resized under it.
    for (int i = 0; i < destinations.keyCount(); ++i) {
        const auto destination = Nav(destinations.value(i));
        const QString where = QString::fromLatin1(destinations.key(i));
        QQuickItem *screenItem = showDestination(store, window, destination);
        ASSERT_NE(screenItem, nullptr) << where.toStdString();
        waitUntilFilled(walk, screenItem, destination, where);
        lookAtScreen(screenItem, where);
        // Every sheet and dialog the screen's QML holds, one after the other,
        // then the views the screen makes on demand, each with its own.
        QSet<QObject *> opened;
        walkPopups(walk, window, screenItem, where, opened);
        for (const OnDemandView &onDemand : onDemandViews(finishMatch)) {
            if (onDemand.destination != destination)
                continue;
            for (int k = 0;; ++k) {
                const OnDemandState state = onDemand.reach(screenItem, k);
                if (state.name.isEmpty())
                    break;
                const QString view = where + QLatin1Char('/') + state.name;
                waitForSettledTexts(window->contentItem());
                lookInEverySize(walk, window, window->contentItem(), view, true, [&] {
                    walk.checkScrolledContrast(window, screenItem);
                    if (!shots.isEmpty())
                        window->grabWindow().save(shots + QStringLiteral("/%1-%2-%3.png").arg(tag, where, state.name));
                });
                walkPopups(walk, window, screenItem, view, opened);
                for (const StateSheet &sheet : state.sheets) {
                    ASSERT_NE(sheet.popup, nullptr) << view.toStdString();
                    sheet.show();
                    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.popup->property("opened").toBool(); }, jukora::test::kGiveUpMs))
                        << view.toStdString() << ": " << sheet.popup->objectName().toStdString() << " did not open";
                    lookAtPopup(walk, window, sheet.popup, popupsBelow(screenItem), view);
                    if (auto *content = sheet.popup->property("contentItem").value<QQuickItem *>())
                        walk.checkScrolledContrast(window, content);
                    QMetaObject::invokeMethod(sheet.popup, "close");
                    settleUntil([&] { return !sheet.popup->property("visible").toBool(); });
                }
            }
        }
    }
    // The settings once the demo data is gone, with the offer to load it
    // (after every screen that shows the demo data).
    {
        QQuickItem *settingsItem = showDestination(store, window, Nav::settings);
        ASSERT_NE(settingsItem, nullptr);
        QQuickItem *demoButton = findNamedItem(settingsItem, QStringLiteral("demoButton"));
        ASSERT_NE(demoButton, nullptr);
        ASSERT_TRUE(rig.demo.isDemoActive());
        QMetaObject::invokeMethod(demoButton, "clicked"); // removes the demo data
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.demo.isDemoActive(); }, jukora::test::kGiveUpMs));
        lookAtScreen(settingsItem, QStringLiteral("settings-without-demo"));
    }
    // Last, as it changes what the guide stores: the guide's card on each step's
    // screen, at both window sizes.
    for (const app::OnboardingStep &step : app::OnboardingGuideManager::allSteps()) {
        const int value = destinations.keyToValue(step.navigation.toLatin1().constData());
        QQuickItem *screenItem = showDestination(store, window, Nav(value));
        ASSERT_NE(screenItem, nullptr) << step.navigation.toStdString();
        for (const QSize size : sizesFrom(window)) {
            resizeWindow(window, size, window->contentItem());
            checkGuideCard(walk, rig.guide, window, screenItem, step.navigation, size);
        }
    }
    rig.guide.setActive(false);
    store.session()->disconnectFromEvent();
    EXPECT_TRUE(walk.findings.isEmpty()) << walk.findings.size() << " findings:\n"
                                         << walk.findings.join(QLatin1Char('\n')).toStdString();
    loops.lines.removeDuplicates();
    EXPECT_TRUE(loops.lines.isEmpty()) << loops.lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

// The clipping check on a small scene: texts that run past a parent with
// `clip: true` across it, and the ones that may (scrolled along a scrolling
// area, elided list rows).
TEST(ScreenChecks, TextsCutByAClippingParent)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import QtQuick.Layouts
        Window {
            width: 400; height: 300
            Column {
                Rectangle {
                    width: 80; height: 30; clip: true
                    Text { objectName: "cutAcross"; text: "A caption far too long for its box" }
                }
                Rectangle {
                    width: 300; height: 12; clip: true
                    Text { objectName: "cutBelow"; text: "two\nlines" }
                }
                Rectangle {
                    width: 300; height: 30; clip: true
                    Text { objectName: "fits"; text: "Fits" }
                }
                Flickable {
                    width: 300; height: 20; clip: true; contentHeight: 60
                    Text { objectName: "scrolled"; text: "one\ntwo\nthree" }
                }
                ListView {
                    width: 60; height: 30; clip: true; model: 1
                    delegate: Text { text: "A list row with a long name" }
                }
                // A label given less room than its text, the field beside it drawn over it.
                RowLayout {
                    width: 300
                    Label { text: "A label under its field"; Layout.preferredWidth: 60 }
                    TextField { Layout.fillWidth: true }
                }
                RowLayout {
                    width: 300
                    Label { text: "Fits beside"; Layout.preferredWidth: implicitWidth }
                    TextField { Layout.fillWidth: true }
                }
                // A count laid over its icon by hand, not by the layout.
                RowLayout {
                    Item {
                        implicitWidth: 24; implicitHeight: 24
                        Rectangle { anchors.fill: parent; color: "grey" }
                        Text { x: 14; text: "12" }
                    }
                    Label { text: "Inbox" }
                }
            }
        })", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, jukora::test::kGiveUpMs));
    ScreenWalk walk(QStringLiteral("en"), false);
    walk.screen = QStringLiteral("fixture");
    walk.check(window, window->contentItem(), true);
    const QString found = walk.findings.join(QLatin1Char('\n'));
    EXPECT_EQ(walk.findings.size(), 3) << found.toStdString();
    EXPECT_TRUE(found.contains(QLatin1String("A caption far too long"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QLatin1String("two\nlines"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QLatin1String("\"A label under its field\" runs"))) << found.toStdString();
}

// Pickers on a small scene: one whose choices it cannot read shows an empty
// box, one too narrow for its choice cuts it; one that fits passes.
TEST(ScreenChecks, PickersThatShowNothingOrCutTheirChoice)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"QML(
        import QtQuick
        import QtQuick.Controls
        Window {
            width: 500; height: 200
            Column {
                ComboBox { objectName: "empty"; model: ["One", "Two"]; currentIndex: -1 }
                ComboBox { objectName: "narrow"; width: 90; model: ["VirtualDJ (no tracks yet)"] }
                ComboBox { objectName: "fits"; model: ["Blue", "RGB"]; implicitContentWidthPolicy: ComboBox.WidestText }
            }
        })QML", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, jukora::test::kGiveUpMs));
    ScreenWalk walk(QStringLiteral("en"), false);
    walk.screen = QStringLiteral("fixture");
    walk.check(window, window->contentItem(), true);
    const QString found = walk.findings.join(QLatin1Char('\n'));
    EXPECT_EQ(walk.findings.size(), 2) << found.toStdString();
    EXPECT_TRUE(found.contains(QLatin1String("[picker] fixture: shows nothing though it has 2 choices (")) && found.contains(QLatin1String("empty)")))
        << found.toStdString();
    EXPECT_TRUE(found.contains(QLatin1String("\"VirtualDJ (no tracks yet)\" needs"))) << found.toStdString();
}

// A disabled control's label may look disabled; a hint in a container that is
// switched off and faded still has to be read (the export sheet's "no
// exportable tracks" under a row that offers nothing).
TEST(ScreenChecks, TextsOfASwitchedOffContainerStillCount)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        Window {
            width: 400; height: 200
            color: "white"
            Column {
                Item {
                    width: 300; height: 40
                    enabled: false
                    opacity: 0.5
                    Text { objectName: "fadedHint"; text: "Nothing to export"; color: "#6E6E73"; font.pixelSize: 14 }
                }
                Button { objectName: "offButton"; text: "Export"; enabled: false }
            }
        })", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, jukora::test::kGiveUpMs));
    ScreenWalk walk(QStringLiteral("en"), false);
    walk.screen = QStringLiteral("fixture");
    walk.check(window, window->contentItem(), false);
    QStringList contrast;
    for (const QString &finding : std::as_const(walk.findings)) {
        if (finding.startsWith(QLatin1String("[contrast]")))
            contrast << finding;
    }
    ASSERT_EQ(contrast.size(), 1) << walk.findings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(contrast.first().contains(QLatin1String("\"Nothing to export\""))) << contrast.first().toStdString();
}

// The controls' own parts on a small scene, in both themes: the window's
// palette (as the main window holds it) draws switches, busy indicators and
// disabled buttons that pass on the window's background and on a settings
// card; controls given colours of their own that fail are found.
TEST(ScreenChecks, SwitchesSpinnersAndDisabledButtonsInBothThemes)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import Jukora.Ui
        ApplicationWindow {
            id: window
            width: 520; height: 260
            property QtObject theme: Theme
            ThemePalette { palette: window.palette }
            Column {
                spacing: 8
                Row {
                    spacing: 8
                    Switch { objectName: "on"; checked: true }
                    Switch { objectName: "off" }
                    Spinner { objectName: "busy"; running: true }
                    Spinner { objectName: "busySmall"; running: true; implicitWidth: 16; implicitHeight: 16 }
                    Button { objectName: "disabledButton"; text: "Test"; enabled: false }
                    Button { text: "Test" }
                }
                Rectangle {
                    width: 500; height: 70
                    color: Theme.sidebarBackground
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        Switch { objectName: "onCard"; checked: true }
                        Switch { objectName: "offCard" }
                        Switch { objectName: "onScaled"; checked: true; scale: 0.8 }
                        Spinner { objectName: "busyCard"; running: true; implicitWidth: 40; implicitHeight: 40 }
                        Spinner { objectName: "busyCardSmall"; running: true; implicitWidth: 16; implicitHeight: 16 }
                        Spinner { objectName: "busyCardMedium"; running: true; implicitWidth: 24; implicitHeight: 24 }
                    }
                }
                // Colours of their own that cannot be told apart.
                Row {
                    spacing: 8
                    Switch { objectName: "badTrack"; palette.midlight: window.color; palette.window: "#FF0000" }
                    Switch { objectName: "badHandle"; checked: true; palette.dark: "#000000"; palette.window: "#101010" }
                    BusyIndicator { objectName: "badBusy"; running: true; palette.dark: window.color }
                    Button { objectName: "badDisabled"; text: "Test"; enabled: false; palette.buttonText: "#808080" }
                }
            }
        })", QUrl(QStringLiteral("qrc:/controls-fixture.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    ASSERT_NE(window, nullptr);
    QObject *theme = object->property("theme").value<QObject *>();
    ASSERT_NE(theme, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, jukora::test::kGiveUpMs));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme->setProperty("dark", dark);
        // The busy indicators fade in and the switches' handles glide: wait
        // until two grabs agree outside the spinners.
        QImage last;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            QImage now = window->grabWindow().convertToFormat(QImage::Format_RGB32);
            const bool same = !last.isNull() && changedPixels(now, last, QRect(0, 80, 520, 180)) == 0;
            last = now;
            return same;
        }, jukora::test::kGiveUpMs));
        const QList<QQuickItem *> spinners = window->contentItem()->findChildren<QQuickItem *>();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return std::all_of(spinners.cbegin(), spinners.cend(), [](QQuickItem *item) {
                const auto *content = item->inherits("QQuickBusyIndicator") ? item->property("contentItem").value<QQuickItem *>() : nullptr;
                return !content || content->opacity() >= 1;
            });
        }, jukora::test::kGiveUpMs));
        ScreenWalk walk(QStringLiteral("en"), dark);
        walk.screen = QStringLiteral("fixture");
        walk.check(window, window->contentItem(), false);
        QStringList faulty;
        for (const QString &finding : std::as_const(walk.findings)) {
            if (!finding.startsWith(QLatin1String("[contrast]")) && !finding.startsWith(QLatin1String("[disabled]")))
                continue;
            static const QRegularExpression named(QStringLiteral(R"(\(([^()]*)\)$)"));
            const QString where = named.match(finding).captured(1).section(QStringLiteral(" > "), -1);
            if (!faulty.contains(where))
                faulty.append(where);
        }
        faulty.sort();
        const std::string found = walk.findings.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(faulty, QStringList({QStringLiteral("badBusy"), QStringLiteral("badDisabled"),
                                       QStringLiteral("badHandle"), QStringLiteral("badTrack")}))
            << found;
        // On and off are told apart by more than the handle's place.
        const QImage image = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        const auto trackOf = [&](const char *name) {
            auto *control = object->findChild<QQuickItem *>(QLatin1String(name));
            auto *indicator = control->property("indicator").value<QQuickItem *>();
            const QRectF track = indicator->boundingRect();
            // The far end from the handle: right when off, left when on.
            const qreal x = control->property("checked").toBool() ? 10 : track.width() - 12;
            return mostPainted(image, {sceneBox(indicator, QRectF(x, track.height() / 2 - 1, 2, 2))}).value_or(0);
        };
        EXPECT_GT(distance(trackOf("on"), trackOf("off")), 100) << found;
        EXPECT_GT(distance(trackOf("onCard"), trackOf("offCard")), 100) << found;
        if (!qEnvironmentVariableIsEmpty("JUKORA_SCREENSHOT_DIR"))
            image.save(screenshotDir() + QStringLiteral("/controls-%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

TEST(ScreenChecks, GermanLight) { walkAllScreens(QStringLiteral("de"), false); }
TEST(ScreenChecks, GermanDark) { walkAllScreens(QStringLiteral("de"), true); }
TEST(ScreenChecks, EnglishLight) { walkAllScreens(QStringLiteral("en"), false); }
TEST(ScreenChecks, EnglishDark) { walkAllScreens(QStringLiteral("en"), true); }
