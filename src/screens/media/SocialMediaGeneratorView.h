#pragma once

#include "MediaDesigner.h"
#include "MediaModel.h"
#include "SocialCanvas.h"

#include <QVariantMap>

Q_MOC_INCLUDE("SharingService.h")

namespace jukora::media {

class SharingService;

// The social-media image generator: one picture setting record edited by the
// controls, the picture drawn by SocialMediaCanvasView for the preview, the
// PNG export at the format's pixel size and sharing.
class SocialMediaGeneratorView : public jukora::media::MediaDesigner {
    Q_OBJECT
    QML_NAMED_ELEMENT(SocialMediaGeneratorViewModel)
    // The share offers; JukoraApp hands in its own.
    Q_PROPERTY(jukora::media::SharingService *sharing MEMBER m_sharing WRITE setSharingService NOTIFY sharingChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY configChanged)
    Q_PROPERTY(bool canEmail READ canEmail NOTIFY sharingChanged)

public:
    explicit SocialMediaGeneratorView(QObject *parent = nullptr);
    ~SocialMediaGeneratorView() override;

    const SocialConfig &config() const { return m_config; }
    // Every field by name; the format as its stored text, the preset as its id.
    QVariantMap configMap() const override;
    bool wreathBlocked() const override { return m_config.showBanner && m_config.format != SocialFormat::story; }
    QString sizeText() const;

    bool set(const QString &field, const QVariant &value) override;
    // A tap on a preset tile: the whole preset by id.
    Q_INVOKABLE void selectPreset(int id);
    void setConfig(const SocialConfig &config);

    SocialMediaCanvasView canvas() const;
    // The picture at the format's pixel size, as the canvas stands now.
    QImage renderSocialImage() const;

    QSizeF canvasSize() const override;
    void paintCanvas(QPainter &painter, const QSizeF &size, double progress) const override;
    // "Social-" + preset name + "-" + the format's stored text + ".png".
    QString proposedFileName() const override;

    // The save button: renders and keeps the picture for the save dialog.
    Q_INVOKABLE bool exportSocialPNG();
    Q_INVOKABLE bool writeSocialPNG(const QUrl &file);
    // The share offers: copying the picture, and an e-mail with it attached.
    Q_INVOKABLE bool shareByCopy();
    Q_INVOKABLE bool shareByEmail();
    bool canEmail() const;

    void setSharingService(SharingService *service);

Q_SIGNALS:
    void sharingChanged();

protected:
    QString draftName() const override { return QStringLiteral("social"); }
    QVariant draftSettings() const override { return QVariant::fromValue(m_config); }
    void takeDraftSettings(const QVariant &settings) override;

private:
    // The handed-in sharing; nullptr (logged, shown as the status) when none was.
    SharingService *sharing();
    void changed();

    SocialConfig m_config;
    SharingService *m_sharing = nullptr;
};

} // namespace jukora::media
