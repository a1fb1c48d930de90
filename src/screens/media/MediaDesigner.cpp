/*
 * Keeps what the media designers share in step with the event laid out: its QR code, its banner,
 * the rendered picture waiting to be saved and the lines that report on saving. A new event id
 * goes to m_code, whose signals set off a new code and a banner download, and the waiting picture
 * is exchanged for the one the drafts hold. A rendered image enters as PNG bytes through holdPng,
 * and writePendingPng writes it to the chosen file or keeps it when that fails. Banner replies
 * carry a generation number, so a reply that was replaced or cancelled changes nothing.
 */
#include "MediaDesigner.h"

#include "live/EventRoster.h"

#include "DesignerDrafts.h"

#include "CanvasKit.h"
#include "ConfigFields.h"

#include "live/EventSession.h"
#include "model/SettingsStore.h"
#include "model/EventLinks.h"
#include "model/LocalizedString.h"
#include "platform/QRCodeImage.h"
#include "ui/SaveFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkReply>

namespace jukora::media {

namespace {
constexpr int kQrPixelsPerModule = 12;
}

BannerDownload::BannerDownload(QObject *parent)
    : QObject(parent)
{
}

std::optional<QUrl> BannerDownload::acceptedAddress(const QString &text)
{
    // A relative text such as "banner.png" parses as a valid URL but has no host, so the host test
    // turns it away. An ftp address with a host gets past that and ends at the scheme test.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

void BannerDownload::cancel()
{
    // The count must rise and m_reply must be cleared before abort(), because abort() emits
    // finished at once and onFinished then runs inside this call. It finds an older generation and
    // returns without a signal.
    ++m_generation;
    if (m_reply) {
        QNetworkReply *old = m_reply;
        m_reply = nullptr;
        old->abort();
        old->deleteLater();
    }
}

void BannerDownload::start(const QUrl &url)
{
    cancel();
    // Read after cancel() has raised the count, so the number belongs to this download alone. With
    // the count at 4, this start takes 5; the next start makes it 6, and whatever reply 5 still
    // reports is ignored.
    const quint64 generation = m_generation;
    QNetworkRequest request(url);
    // A redirect may go from http to https but not back from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The minute counts time without any bytes moving, so a slow download that still makes
    // progress is not cut off.
    request.setTransferTimeout(60000);
    QNetworkReply *reply = m_network.get(request);
    m_reply = reply;
    // A reply that announces or brings more than the cap ends at once.
    const auto checkSize = [this, reply, generation](qint64 received, qint64 total) {
        if (generation != m_generation)
            return;
        // Exactly 20,971,520 bytes still pass. The total is -1 while the size is unknown, and then
        // the bytes received decide alone.
        if (received > kMaxBytes || total > kMaxBytes) {
            // The mark has to be set before abort(), since onFinished reads it while abort() is
            // still running.
            reply->setProperty("jukoraTooLarge", true);
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::downloadProgress, this, checkSize);
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, checkSize] {
        // A reply without a length header converts to 0 and passes here; downloadProgress then
        // watches the size.
        checkSize(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] { onFinished(reply, generation); });
}

void BannerDownload::onFinished(QNetworkReply *reply, quint64 generation)
{
    reply->deleteLater();
    if (generation != m_generation)
        return; // superseded or cancelled
    m_reply = nullptr;
    if (reply->error() != QNetworkReply::NoError || reply->property("jukoraTooLarge").toBool()) {
        Q_EMIT failed();
        return;
    }
    // Whatever the status, the body is tried as a picture; the reader keeps
    // its allocation limit, so a hostile header cannot ask for gigabytes.
    QByteArray bytes = reply->readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Turns the picture upright as its stored orientation says, so the canvas needn't know about
    // it.
    reader.setAutoTransform(true);
    // Bytes that don't decode still end in arrived, with a null image, which empties the
    // designer's banner. A failed() leaves the banner alone.
    Q_EMIT arrived(reader.read());
}

MediaDesigner::MediaDesigner(QObject *parent)
    : QObject(parent)
    , m_code(kQrPixelsPerModule)
{
    connect(&m_code, &live::GuestPageQRCode::linksChanged, this, [this] {
        Q_EMIT eventDataChanged();
        Q_EMIT canvasChanged();
    });
    // A new event's code and banner, on a change of its id only.
    connect(&m_code, &live::GuestPageQRCode::eventIdChanged, this, [this] {
        makeQRImage();
        loadBannerImage();
    });
    connect(&m_code, &live::GuestPageQRCode::imageChanged, this, [this] {
        Q_EMIT assetsChanged();
        Q_EMIT canvasChanged();
    });
    connect(&m_banner, &BannerDownload::arrived, this, [this](const QImage &image) {
        m_bannerImage = image;
        Q_EMIT assetsChanged();
        Q_EMIT canvasChanged();
    });
}

MediaDesigner::~MediaDesigner() = default;

SettingsStore *MediaDesigner::settings() const
{
    return m_settings;
}

live::EventSession *MediaDesigner::session() const
{
    return m_session;
}

// m_code gets the same store, so the link it builds and the fallback event id come from one
// source. The store is not owned: once it is destroyed the QPointer is null and the readers below
// return empty values.
void MediaDesigner::setSettings(SettingsStore *settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    m_code.setSettings(settings);
    Q_EMIT settingsChanged();
}

void MediaDesigner::setSession(live::EventSession *session)
{
    if (m_session == session)
        return;
    m_session = session;
    m_code.setSession(session);
    Q_EMIT sessionChanged();
}

void MediaDesigner::setEmbedded(bool value)
{
    if (m_embedded == value)
        return;
    m_embedded = value;
    Q_EMIT embeddedChanged();
}

void MediaDesigner::setEventId(const QString &eventId)
{
    if (m_eventId == eventId)
        return;
    // Has to be stored before pinEvent and takeWaitingPicture, because loadBannerImage and the
    // draft lookup ask designedEventId() for the event. With the old id still in place they would
    // fetch the previous event's banner or picture.
    m_eventId = eventId;
    m_code.pinEvent(eventId); // a new code and banner follow its id
    takeWaitingPicture();
    Q_EMIT eventIdChanged();
    Q_EMIT eventDataChanged();
    Q_EMIT canvasChanged();
}

QString MediaDesigner::guestPageURL() const
{
    return m_code.guestLink();
}

QString MediaDesigner::designedEventId() const
{
    if (!m_eventId.isEmpty())
        return m_eventId;
    return m_settings ? m_settings->current().activeEventId : QString();
}

std::optional<SavedEvent> MediaDesigner::designedEvent() const
{
    const QString id = designedEventId();
    if (id.isEmpty())
        return std::nullopt;
    return m_roster ? m_roster->savedEvent(id) : std::nullopt;
}

QString MediaDesigner::fallbackDjName() const
{
    return m_settings ? m_settings->current().djName : QString();
}

bool MediaDesigner::eventHasBanner() const
{
    const std::optional<SavedEvent> event = designedEvent();
    // An empty address counts as a banner here, although loadBannerImage gets no URL from it.
    // Whether there is a picture to draw is hasBannerImage's answer.
    return event && event->preferences && event->preferences->bannerUrl.has_value();
}

void MediaDesigner::appeared()
{
    makeQRImage();
    loadBannerImage();
    onAppeared();
}

void MediaDesigner::makeQRImage()
{
    m_code.regenerate(); // without a code the previous one stays
}

void MediaDesigner::loadBannerImage()
{
    const std::optional<SavedEvent> event = designedEvent();
    std::optional<QUrl> url;
    if (event && event->preferences && event->preferences->bannerUrl)
        url = BannerDownload::acceptedAddress(*event->preferences->bannerUrl);
    if (!url) {
        // Without this, a reply still under way for the previous event could arrive later and put
        // its banner on this one.
        m_banner.cancel();
        if (!m_bannerImage.isNull()) {
            m_bannerImage = QImage();
            Q_EMIT assetsChanged();
            Q_EMIT canvasChanged();
        }
        return;
    }
    // The banner shown stays until the new one arrives.
    m_banner.start(*url);
}

QVariantList MediaDesigner::formats() const { return formatChoices(); }
QVariantList MediaDesigner::presets() const { return presetChoices(); }
QVariantList MediaDesigner::decorations() const { return labelledChoices<BannerDecoration>(); }
QVariantList MediaDesigner::qrScales() const { return scaleChoices(qrScaleOptions()); }
QVariantList MediaDesigner::fontScales() const { return scaleChoices(fontScaleOptions()); }

QSizeF MediaDesigner::previewSizeIn(double w, double h, double margin) const
{
    return previewSize(QSizeF(w, h), canvasSize(), margin);
}

void MediaDesigner::saveDialogClosed()
{
    setExporting(false);
}

void MediaDesigner::discardPendingSave()
{
    // Comes before the test for a picture, so a failure line goes away even when nothing waits.
    setStatus(QString());
    if (m_pendingPng.isEmpty())
        return;
    setPendingPng(QByteArray());
}

bool MediaDesigner::resumePendingSave()
{
    if (!hasPendingSave())
        return false;
    // The designer counts as busy until writePendingPng or saveDialogClosed ends it, and
    // hasPendingSave is false meanwhile, so a second call returns false.
    setExporting(true);
    return true;
}

void MediaDesigner::setExporting(bool value)
{
    if (m_exporting == value)
        return;
    m_exporting = value;
    Q_EMIT exportingChanged();
    // What waits shows only while nothing is being made or asked for.
    Q_EMIT pendingSaveChanged();
}

void MediaDesigner::setSaveFailure(const QString &reason)
{
    setStatus(localizedString(QStringLiteral("media_save_failed")).arg(reason));
}

void MediaDesigner::setStatus(const QString &text)
{
    // A failure replaces the confirmation of an earlier success.
    if (!text.isEmpty() && !m_confirmation.isEmpty()) {
        m_confirmation.clear();
        Q_EMIT confirmationChanged();
    }
    if (m_status == text)
        return;
    m_status = text;
    Q_EMIT statusChanged();
}

void MediaDesigner::showConfirmation(const QString &text)
{
    m_confirmation = text;
    Q_EMIT confirmationChanged();
    // Each confirmation ends only itself; a newer one keeps showing.
    const quint64 number = ++m_confirmationNumber;
    QPointer<MediaDesigner> self(this);
    scheduler().schedule(kConfirmationLifetime, [self, number] {
        if (!self || number != self->m_confirmationNumber)
            return;
        self->m_confirmation.clear();
        Q_EMIT self->confirmationChanged();
    });
}

bool MediaDesigner::holdPng(const QImage &image)
{
    const QByteArray png = platform::pngBytes(image);
    // An image that fails to encode gives empty bytes, and storing them drops the picture held
    // before as well.
    setPendingPng(png);
    return !png.isEmpty();
}

bool MediaDesigner::writePendingPng(const QUrl &file)
{
    // The dialog has answered, so the busy flag falls on every path; otherwise a picture kept
    // after a failure would stay hidden from hasPendingSave.
    setExporting(false);
    if (m_pendingPng.isEmpty())
        return false;
    const ui::SaveTarget target = ui::resolveSaveTarget(file, QUrl(), QStringLiteral("png"), proposedFileName());
    // Starts with the reason the target was refused, if it was; otherwise writeSaveTarget can fill
    // in its own.
    QString error = target.error;
    if (target.ok() && ui::writeSaveTarget(target.path, m_pendingPng, &error)) {
        setPendingPng(QByteArray());
        setStatus(QString());
        showConfirmation(ui::savedWhereText(target.path));
        return true;
    }
    // The picture stays for "save again", without rendering it anew.
    setSaveFailure(error);
    Q_EMIT pendingSaveChanged();
    return false;
}

DesignerDrafts *MediaDesigner::drafts() const
{
    return m_drafts;
}

void MediaDesigner::setDrafts(DesignerDrafts *drafts)
{
    if (m_drafts == drafts)
        return;
    // Otherwise the former drafts would go on receiving each change of this designer.
    if (m_drafts)
        disconnect(this, &MediaDesigner::configChanged, m_drafts, nullptr);
    m_drafts = drafts;
    const QString name = draftName();
    if (m_drafts && !name.isEmpty()) {
        // Kept settings are taken back before keepSettings runs, or the designer's starting values
        // would overwrite them.
        if (const QVariant settings = m_drafts->settingsOf(name); settings.isValid())
            takeDraftSettings(settings);
        takeWaitingPicture();
        m_drafts->keepSettings(name, draftSettings());
        connect(this, &MediaDesigner::configChanged, m_drafts,
                [this, name] { m_drafts->keepSettings(name, draftSettings()); });
    }
    Q_EMIT draftsChanged();
}

void MediaDesigner::setPendingPng(const QByteArray &png)
{
    // A new picture shows the event laid out now; an empty one drops the
    // picture held, whichever event that showed.
    if (!png.isEmpty())
        m_pendingEventId = designedEventId();
    m_pendingPng = png;
    // If a picture was made for event A and the active event is now B, dropping it still passes
    // A's id, so B's entry is not touched.
    if (m_drafts && !draftName().isEmpty())
        m_drafts->keepWaitingPng(draftName(), m_pendingEventId, png);
    Q_EMIT pendingSaveChanged();
}

void MediaDesigner::takeWaitingPicture()
{
    // Without drafts nothing else keeps the picture held: it stays.
    if (!m_drafts || draftName().isEmpty())
        return;
    // Set before the comparison, so the id moves to the new event even when both pictures are
    // empty or equal.
    m_pendingEventId = designedEventId();
    const QByteArray png = m_drafts->waitingPngOf(draftName(), m_pendingEventId);
    if (png == m_pendingPng)
        return;
    // Assigned directly, since setPendingPng would write the bytes just read back to the drafts.
    m_pendingPng = png;
    Q_EMIT pendingSaveChanged();
}

QVariantList scaleChoices(std::span<const ScaleOption> options)
{
    QVariantList list;
    // Keeps the order of the options; {"media_size_small", 0.7} becomes a map with that labelKey
    // and the value 0.7.
    for (const ScaleOption &o : options)
        list << QVariantMap {{QStringLiteral("labelKey"), QString::fromLatin1(o.labelKey)}, {QStringLiteral("value"), o.value}};
    return list;
}

} // namespace jukora::media

#include "moc_MediaDesigner.cpp"
