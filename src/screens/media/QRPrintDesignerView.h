#pragma once

#include "MediaDesigner.h"
#include "MediaModel.h"
#include "PosterCanvas.h"

#include <QVariantMap>

class QPrinter;

namespace jukora::media {

// The printable QR poster designer: one poster setting record and one page
// format edited by the controls, the page drawn by QRPrintCanvasView for the
// preview, the PNG export at scale 2 and printing.
class QRPrintDesignerView : public jukora::media::MediaDesigner {
    Q_OBJECT
    QML_NAMED_ELEMENT(QRPrintDesignerViewModel)
    Q_PROPERTY(QString selectedLayout READ selectedLayoutText WRITE setSelectedLayoutText NOTIFY configChanged)
    Q_PROPERTY(QVariantList layouts READ layouts CONSTANT) // {value: stored name, labelKey}
    Q_PROPERTY(QVariantList backgrounds READ backgrounds CONSTANT)

public:
    static constexpr double kExportScale = 2.0;

    explicit QRPrintDesignerView(QObject *parent = nullptr);

    const QRPrintConfig &config() const { return m_config; }
    QRPrintLayout selectedLayout() const { return m_layout; }
    void setSelectedLayout(QRPrintLayout layout);
    // Every field of the settings record by its name; enumerations as their
    // stored texts ("A4 Hoch", "Schatten", …).
    QVariantMap configMap() const override;
    QString selectedLayoutText() const { return rawValue(m_layout); }
    void setSelectedLayoutText(const QString &text);
    bool wreathBlocked() const override { return m_config.showBanner && m_layout == QRPrintLayout::a4Landscape; }
    QVariantList layouts() const;
    QVariantList backgrounds() const;

    // Writes one field of the settings record; false for an unknown field or
    // a value of the wrong kind.
    bool set(const QString &field, const QVariant &value) override;
    void setConfig(const QRPrintConfig &config);
    // The colour well's choice, stored as #RRGGBB.
    Q_INVOKABLE void setAccentColor(const QColor &color);

    // The page the preview, the export and printing draw.
    QRPrintCanvasView posterPage() const;

    QSizeF canvasSize() const override;
    void paintCanvas(QPainter &painter, const QSizeF &size, double progress) const override;
    // The poster's name (ui::proposedSaveName) with the event's name and the day of a readable start.
    QString proposedFileName() const override;

    // The export button: renders the page at scale 2 and keeps it for the save
    // dialog. False when nothing could be rendered.
    Q_INVOKABLE bool exportPosterPNG();
    // The save dialog's file: writes the rendered page.
    Q_INVOKABLE bool writePosterPNG(const QUrl &file);
    // Asks for a printer and prints the page on paper of the page size.
    Q_INVOKABLE void printPoster();
    // Prints on the given printer (tests print to PDF).
    bool printTo(QPrinter &printer);

Q_SIGNALS:

protected:
    void onAppeared() override;
    QString draftName() const override { return QStringLiteral("poster"); }
    // The settings record and the page format.
    QVariant draftSettings() const override;
    void takeDraftSettings(const QVariant &settings) override;

private:
    void changed();

    QRPrintConfig m_config;
    QRPrintLayout m_layout = QRPrintLayout::a4Portrait;
};

// The preview area: the page keeps its proportions and leaves at least 30
// points on each side.
QSizeF posterPreviewSize(const QSizeF &area, QRPrintLayout layout);

} // namespace jukora::media
