#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

Q_MOC_INCLUDE("screens/media/StoryExport.h")

namespace jukora::media {

class StoryExports;

enum class MediaTab { qrCode, qrPrint, social, animated };

// The marketing hub: one tab bar over the QR code screen, the poster
// designer, the social image generator and the story generator. It holds
// only the selected tab; the layout makes each tab's screen at its first
// showing and keeps it while the hub lives. The hub opens on the story tab
// while a story export runs or its video waits (StoryExports).
class MediaView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MediaViewModel)
    // The tab's stored text ("QR-Code", "QR Drucken", "Social Media", "Animiert").
    Q_PROPERTY(QString selectedTab READ selectedTabText WRITE setSelectedTabText NOTIFY selectedTabChanged)
    // {value, titleKey, symbol} per tab in bar order.
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    // The story exports the story tab uses; JukoraApp hands in its own.
    Q_PROPERTY(jukora::media::StoryExports *exports READ exports WRITE setExports NOTIFY exportsChanged)

public:
    explicit MediaView(QObject *parent = nullptr);

    StoryExports *exports() const { return m_exports; }
    // Back at the hub while a story export runs, or its video waits to be
    // saved: the story tab shows it.
    void setExports(StoryExports *exports);

    MediaTab selectedTab() const { return m_tab; }
    void setSelectedTab(MediaTab tab);
    QString selectedTabText() const;
    void setSelectedTabText(const QString &text);
    QVariantList tabs() const;

    static QString rawValue(MediaTab tab);
    static std::optional<MediaTab> fromRawValue(const QString &text);

Q_SIGNALS:
    void selectedTabChanged();
    void exportsChanged();

private:
    MediaTab m_tab = MediaTab::qrCode;
    QPointer<StoryExports> m_exports;
};

} // namespace jukora::media
