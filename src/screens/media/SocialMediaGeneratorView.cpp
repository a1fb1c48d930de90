/*
 * Holds the settings of one social picture and turns edits into a fresh preview, a PNG or a shared
 * copy. Single fields, preset taps and restored drafts all end in setConfig, which stores a
 * changed record and then signals. The preview, export and sharing each build their picture from
 * canvas(), a value made from the current settings and pictures. Saving takes two calls:
 * exportSocialPNG holds the rendered picture, and writeSocialPNG later writes it to the chosen
 * file. Sharing needs a service handed in beforehand.
 */
#include "SocialMediaGeneratorView.h"
#include "ui/HandedIn.h"

#include "CanvasKit.h"
#include "ConfigFields.h"
#include "SharingService.h"

#include "model/LocalizedString.h"
#include "platform/FileNames.h"
#include "ui/SaveFile.h"

namespace jukora::media {

namespace {

// The one table linking field names to members. Both configMap and set go through it, so an entry
// added here becomes readable and writable at once. The preset is absent because it is chosen as a
// whole by its id.
const std::vector<ConfigField<SocialConfig>> &socialFields()
{
    using C = SocialConfig;
    static const std::vector<ConfigField<C>> fields {
        choiceField("format", &C::format),
        textField("customTagline", &C::customTagline),
        flagField("showQR", &C::showQR),
        flagField("showDate", &C::showDate),
        flagField("showVotingBadge", &C::showVotingBadge),
        flagField("showBranding", &C::showBranding),
        flagField("showHashtag", &C::showHashtag),
        textField("hashtagText", &C::hashtagText),
        flagField("showBanner", &C::showBanner),
        choiceField("bannerDecoration", &C::bannerDecoration),
        textField("wreathNumber", &C::wreathNumber),
        choiceField("wreathStyle", &C::wreathStyle),
        numberField("titleFontScale", &C::titleFontScale),
        numberField("djNameScale", &C::djNameScale),
        numberField("qrSizeScale", &C::qrSizeScale),
    };
    return fields;
}

} // namespace

QVariantList presetChoices()
{
    QVariantList list;
    for (const SocialPreset &p : SocialPreset::all()) {
        // Names and moods are looked up by their wording; a name that reads the
        // same in every language has no entry and shows as it is.
        list << QVariantMap {{QStringLiteral("id"), p.id},
                             {QStringLiteral("name"), localizedString(p.name)},
                             {QStringLiteral("mood"), localizedString(p.mood)},
                             {QStringLiteral("topColor"), p.topColor},
                             {QStringLiteral("bottomColor"), p.bottomColor},
                             {QStringLiteral("textColor"), p.textColor}};
    }
    return list;
}

QVariantList formatChoices()
{
    QVariantList list;
    static const char *const symbols[] = {"square", "rectangle.portrait", "rectangle"};
    int i = 0;
    // The symbols are matched to the formats purely by position. The array needs one entry per
    // case in the order of choiceCases, so a new format needs its symbol added at the same place.
    for (const auto &c : choiceCases(SocialFormat {})) {
        // The label goes out as a key, untranslated, whereas presetChoices returns wording already
        // translated at the time of the call.
        list << QVariantMap {{QStringLiteral("value"), QString::fromUtf16(c.raw)},
                             {QStringLiteral("labelKey"), QString::fromLatin1(c.labelKey)},
                             {QStringLiteral("symbol"), QString::fromLatin1(symbols[i++])}};
    }
    return list;
}

SocialMediaGeneratorView::SocialMediaGeneratorView(QObject *parent)
    : MediaDesigner(parent)
{
}

SocialMediaGeneratorView::~SocialMediaGeneratorView() = default;

SharingService *SocialMediaGeneratorView::sharing()
{
    return ui::handedIn(m_sharing, this, "sharing", [this](const QString &text) { setStatus(text); });
}

void SocialMediaGeneratorView::changed()
{
    // The settings are already stored when these signals go out, so a receiver that reads back
    // sees the new values.
    Q_EMIT configChanged();
    Q_EMIT canvasChanged();
}

QVariantMap SocialMediaGeneratorView::configMap() const
{
    QVariantMap map = configFieldsMap<SocialConfig>(m_config, socialFields());
    // The preset is not in the field table, so its id and name are added by hand. The name here is
    // the preset's own wording, not the translated one.
    map.insert(QStringLiteral("presetId"), m_config.preset.id);
    map.insert(QStringLiteral("presetName"), m_config.preset.name);
    return map;
}

QString SocialMediaGeneratorView::sizeText() const
{
    const QSize size = pixelSize(m_config.format);
    return localizedString(QStringLiteral("media_pixel_size")).arg(size.width()).arg(size.height());
}


bool SocialMediaGeneratorView::set(const QString &field, const QVariant &value)
{
    // The edit is made on a copy, so a refused field or value leaves the stored settings untouched
    // and sends no signal. Setting a field to the value it already has still returns true.
    SocialConfig next = m_config;
    if (!setConfigField<SocialConfig>(next, socialFields(), field, value))
        return false;
    setConfig(next);
    return true;
}

void SocialMediaGeneratorView::selectPreset(int id)
{
    // An unknown id changes nothing. A known one replaces the whole preset, colours and effect
    // switches included, and leaves the other settings alone.
    if (const std::optional<SocialPreset> preset = SocialPreset::byId(id)) {
        SocialConfig next = m_config;
        next.preset = *preset;
        setConfig(next);
    }
}

void SocialMediaGeneratorView::setConfig(const SocialConfig &config)
{
    // Equal settings stop here, which spares a repaint and keeps a control that writes back its
    // own value from starting a signal loop.
    if (m_config == config)
        return;
    m_config = config;
    changed();
}

void SocialMediaGeneratorView::takeDraftSettings(const QVariant &settings)
{
    // Settings of another type are ignored and the present ones stay.
    if (settings.canConvert<SocialConfig>())
        setConfig(settings.value<SocialConfig>());
}

SocialMediaCanvasView SocialMediaGeneratorView::canvas() const
{
    // The values are matched to the struct's fields by position. The two images have the same
    // type, so swapping them would compile and draw each in the other's place.
    return {designedEvent(), fallbackDjName(), qrImage(), bannerImage(), m_config};
}

QImage SocialMediaGeneratorView::renderSocialImage() const
{
    return canvas().render();
}

QSizeF SocialMediaGeneratorView::canvasSize() const
{
    return QSizeF(pixelSize(m_config.format));
}

void SocialMediaGeneratorView::paintCanvas(QPainter &painter, const QSizeF &size, double) const
{
    // The picture is still, so the progress argument goes unused.
    canvas().paint(painter, size);
}

QString SocialMediaGeneratorView::proposedFileName() const
{
    const std::optional<SavedEvent> event = designedEvent();
    return ui::proposedSaveName(ui::SavedThing::socialImage, event ? event->eventName : QString(), QDate(),
                                {m_config.preset.name, rawValue(m_config.format)});
}

bool SocialMediaGeneratorView::exportSocialPNG()
{
    // The picture as the page shows it when the button is pressed.
    if (!holdPng(renderSocialImage()))
        return false;
    // Set only once a picture is held, and left on at return, because the file is written by the
    // later writeSocialPNG call.
    setExporting(true);
    return true;
}

bool SocialMediaGeneratorView::writeSocialPNG(const QUrl &file)
{
    return writePendingPng(file);
}

bool SocialMediaGeneratorView::shareByCopy()
{
    SharingService *service = sharing();
    if (!service)
        return false;
    QString error;
    const bool ok = service->copyImage(renderSocialImage(), &error);
    // Success clears the status, so the message of an earlier failed attempt does not linger
    // beside the confirmation.
    setStatus(ok ? QString() : error);
    if (ok)
        showConfirmation(localizedString(QStringLiteral("media_picture_copied")));
    return ok;
}

bool SocialMediaGeneratorView::shareByEmail()
{
    SharingService *service = sharing();
    if (!service)
        return false;
    // The exporting state spans both the rendering and the call to the service, and is cleared
    // whether or not the e-mail succeeds. The attachment gets the same name the save dialog would
    // propose.
    setExporting(true);
    const QImage image = renderSocialImage();
    QString error;
    const bool ok = service->emailImage(image, proposedFileName(), &error);
    setExporting(false);
    setStatus(ok ? QString() : error);
    if (ok)
        showConfirmation(localizedString(QStringLiteral("media_email_opened")));
    return ok;
}

void SocialMediaGeneratorView::setSharingService(SharingService *service)
{
    if (m_sharing == service)
        return;
    // The service is only borrowed: this class never deletes it, so whoever hands it in must keep
    // it alive while it is set here.
    m_sharing = service;
    Q_EMIT sharingChanged();
}

bool SocialMediaGeneratorView::canEmail() const
{
    // Reads the member directly instead of calling sharing(), so asking before a service is handed
    // in just gives false and puts no message in the status.
    return m_sharing && m_sharing->emailAvailable();
}

} // namespace jukora::media

#include "moc_SocialMediaGeneratorView.cpp"
