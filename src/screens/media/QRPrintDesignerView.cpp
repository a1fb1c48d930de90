/*
 * Holds the poster's settings and page format and turns them into the preview, a PNG and a print.
 * Edits by field name go through set, which changes a copy, and setConfig, which stores it and
 * signals when something differs. Each output asks posterPage for a new page, so it shows the
 * state of that moment. The PNG takes two steps: exportPosterPNG renders and holds the picture,
 * then writePosterPNG writes it to the chosen file.
 */
#include "QRPrintDesignerView.h"

#include "CanvasKit.h"
#include "ConfigFields.h"

#include "model/EventLinks.h"
#include "model/HexColor.h"
#include "model/LocalizedString.h"
#include "ui/SaveFile.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace jukora::media {

namespace {

// The table behind both set and configMap: a new setting needs a row here to be readable and
// writable by name. It is built at the first call and shared by all designers.
const std::vector<ConfigField<QRPrintConfig>> &posterFields()
{
    using C = QRPrintConfig;
    static const std::vector<ConfigField<C>> fields {
        flagField("showEventName", &C::showEventName),
        flagField("showDJName", &C::showDJName),
        textField("djNamePrefix", &C::djNamePrefix),
        flagField("showDateTime", &C::showDateTime),
        flagField("showVenue", &C::showVenue),
        textField("venueText", &C::venueText),
        flagField("showTagline", &C::showTagline),
        textField("taglineText", &C::taglineText),
        flagField("showBranding", &C::showBranding),
        choiceField("backgroundStyle", &C::backgroundStyle),
        textField("accentColor", &C::accentColor),
        flagField("showBanner", &C::showBanner),
        choiceField("bannerDecoration", &C::bannerDecoration),
        textField("wreathNumber", &C::wreathNumber),
        choiceField("wreathStyle", &C::wreathStyle),
        numberField("djNameScale", &C::djNameScale),
        numberField("qrSizeScale", &C::qrSizeScale),
    };
    return fields;
}

} // namespace

QRPrintDesignerView::QRPrintDesignerView(QObject *parent)
    : MediaDesigner(parent)
{
    // The call to action is made in the language the DJ reads now.
    m_config.taglineText = localizedString(QStringLiteral("media_poster_tagline"));
}

// The selected format uses configChanged as its notify signal too, so a change of format has to
// emit both signals just like a change of settings.
void QRPrintDesignerView::changed()
{
    Q_EMIT configChanged();
    Q_EMIT canvasChanged();
}

void QRPrintDesignerView::setSelectedLayout(QRPrintLayout layout)
{
    if (m_layout == layout)
        return;
    m_layout = layout;
    changed();
}

void QRPrintDesignerView::setSelectedLayoutText(const QString &text)
{
    if (const std::optional<QRPrintLayout> layout = fromRawValue<QRPrintLayout>(text))
        setSelectedLayout(*layout);
}

QVariantMap QRPrintDesignerView::configMap() const
{
    return configFieldsMap<QRPrintConfig>(m_config, posterFields());
}

QVariantList QRPrintDesignerView::layouts() const { return labelledChoices<QRPrintLayout>(); }

QVariantList QRPrintDesignerView::backgrounds() const { return labelledChoices<QRPrintBackground>(); }

bool QRPrintDesignerView::set(const QString &field, const QVariant &value)
{
    // Working on a copy means a refused value leaves the current settings untouched. A valid value
    // equal to the current one still returns true, but setConfig then signals nothing.
    QRPrintConfig next = m_config;
    if (!setConfigField<QRPrintConfig>(next, posterFields(), field, value))
        return false;
    setConfig(next);
    return true;
}

QVariant QRPrintDesignerView::draftSettings() const
{
    return QVariantMap {{QStringLiteral("config"), QVariant::fromValue(m_config)},
                        {QStringLiteral("layout"), selectedLayoutText()}};
}

void QRPrintDesignerView::takeDraftSettings(const QVariant &settings)
{
    const QVariantMap kept = settings.toMap();
    // Record and format are taken independently: a missing or foreign record is skipped, and the
    // format can still be restored. A text that names no format keeps the current one.
    if (const QVariant config = kept.value(QStringLiteral("config")); config.canConvert<QRPrintConfig>())
        setConfig(config.value<QRPrintConfig>());
    setSelectedLayoutText(kept.value(QStringLiteral("layout")).toString());
}

void QRPrintDesignerView::setConfig(const QRPrintConfig &config)
{
    // The comparison covers every field through the defaulted operator. It keeps a control that
    // writes back the value it has just read from causing another round of signals.
    if (m_config == config)
        return;
    m_config = config;
    changed();
}

void QRPrintDesignerView::setAccentColor(const QColor &color)
{
    set(QStringLiteral("accentColor"), hexString(color));
}

void QRPrintDesignerView::onAppeared()
{
    // The event's accent colour replaces the one chosen before, each time.
    const std::optional<SavedEvent> event = designedEvent();
    // Each level is optional and tested before the next is read. An event without an accent colour
    // leaves the chosen one in place.
    if (event && event->preferences && event->preferences->accentColor)
        set(QStringLiteral("accentColor"), *event->preferences->accentColor);
}

QRPrintCanvasView QRPrintDesignerView::posterPage() const
{
    // The values follow the member order of QRPrintCanvasView. The code and the banner are both
    // images, so swapping them would compile and draw them in each other's place.
    return {designedEvent(), fallbackDjName(), qrImage(), bannerImage(), m_config, m_layout};
}

QSizeF QRPrintDesignerView::canvasSize() const
{
    return pageSize(m_layout);
}

// The poster does not move, so the progress argument stays unnamed and unused.
void QRPrintDesignerView::paintCanvas(QPainter &painter, const QSizeF &size, double) const
{
    posterPage().paint(painter, size);
}

QString QRPrintDesignerView::proposedFileName() const
{
    const std::optional<SavedEvent> event = designedEvent();
    return ui::proposedSaveName(ui::SavedThing::poster, event ? event->eventName : QString(), ui::startDay(eventStartText(event)));
}

bool QRPrintDesignerView::exportPosterPNG()
{
    // The picture as the page shows it when the button is pressed.
    if (!holdPng(posterPage().render(kExportScale)))
        return false;
    // Set only once a picture is held, so a failed rendering does not start an export.
    setExporting(true);
    return true;
}

bool QRPrintDesignerView::writePosterPNG(const QUrl &file)
{
    return writePendingPng(file);
}

void QRPrintDesignerView::printPoster()
{
    // The print dialog is a widget: only an application with widgets can show it.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        setStatus(localizedString(QStringLiteral("media_print_unavailable")));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    const QSizeF page = pageSize(m_layout);
    // Set before the dialog so that it opens with the poster's format; printTo sets the size again
    // because the dialog can change it.
    printer.setPageSize(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    QPrintDialog dialog(&printer);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer);
}

bool QRPrintDesignerView::printTo(QPrinter &printer)
{
    const QSizeF page = pageSize(m_layout);
    // The paper is the page itself, portrait as given: landscape A4 is a wide sheet.
    printer.setPageOrientation(QPageLayout::Portrait);
    // ExactMatch keeps the given size in points instead of switching to a standard paper of nearly
    // the same size.
    printer.setPageSize(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    // Full page puts the origin at the corner of the paper rather than of the printable area, so
    // the background starts at the edge.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        setStatus(localizedString(QStringLiteral("media_print_failed")));
        return false;
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // A point is 1/72 inch. At 600 dots per inch the factor is 8.33, and a page 595 points wide
    // covers about 4958 dots.
    const double toDevice = printer.resolution() / 72.0;
    painter.scale(toDevice, toDevice);
    posterPage().paint(painter, page);
    painter.end();
    // Clears a message that an earlier failed print may have left.
    setStatus(QString());
    return true;
}

QSizeF posterPreviewSize(const QSizeF &area, QRPrintLayout layout)
{
    return previewSize(area, pageSize(layout), 30);
}

} // namespace jukora::media

#include "moc_QRPrintDesignerView.cpp"
