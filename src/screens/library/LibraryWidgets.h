#pragma once

// The small views of the library screens: the enrichment banner, a track's
// cover, and the two sheets that ask for a library name.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace jukora::library {

class LocalSources;

// Offers to enrich the streaming tracks of all the DJ's libraries; shows a
// spinner while that runs and a done line after it, whatever the outcome.
class StreamingEnrichmentBanner : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StreamingEnrichmentBannerModel)
    Q_PROPERTY(int trackCount READ trackCount WRITE setTrackCount NOTIFY changed)
    Q_PROPERTY(bool isEnriching READ isEnriching NOTIFY changed)
    Q_PROPERTY(bool enrichingDone READ enrichingDone NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)

public:
    explicit StreamingEnrichmentBanner(QObject *parent = nullptr) : QObject(parent) {}

    void setSources(LocalSources *sources) { m_sources = sources; }
    int trackCount() const { return m_trackCount; }
    void setTrackCount(int count);
    bool isEnriching() const { return m_isEnriching; }
    bool enrichingDone() const { return m_enrichingDone; }
    QString countText() const;

    Q_INVOKABLE void enrich();
    QCoro::Task<void> runEnrichment();

Q_SIGNALS:
    void changed();

private:
    LocalSources *m_sources = nullptr;
    int m_trackCount = 0;
    bool m_isEnriching = false;
    bool m_enrichingDone = false;
};

// A square cover loaded from a web address, with a placeholder while there is
// none. Only http and https addresses load; the image is decoded at most at
// twice the edge length.
class TrackArtworkView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TrackArtworkViewModel)
    Q_PROPERTY(QString artworkUrl READ artworkUrl WRITE setArtworkUrl NOTIFY changed)
    Q_PROPERTY(QUrl source READ source NOTIFY changed)

public:
    explicit TrackArtworkView(QObject *parent = nullptr) : QObject(parent) {}

    QString artworkUrl() const { return m_artworkUrl; }
    void setArtworkUrl(const QString &url);
    // The address to load; empty: only the placeholder.
    QUrl source() const { return loadableUrl(m_artworkUrl); }
    static QUrl loadableUrl(const QString &text);

Q_SIGNALS:
    void changed();

private:
    QString m_artworkUrl;
};

// The name field of a sheet: its confirm button is on while the name holds
// more than spaces and tabs (line breaks count as content). The name is left
// as typed; whoever confirms trims it.
class NameSheetBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY nameChanged)

public:
    using QObject::QObject;

    QString name() const { return m_name; }
    void setName(const QString &name);
    bool canConfirm() const;

Q_SIGNALS:
    void nameChanged();

private:
    QString m_name;
};

// The sheet that names the library an import fills.
class LibraryNameSheet : public NameSheetBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(LibraryNameSheetModel)
public:
    using NameSheetBase::NameSheetBase;
};

// The sheet with a library's new name.
class RenameLibrarySheet : public NameSheetBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(RenameLibrarySheetModel)
public:
    using NameSheetBase::NameSheetBase;
};

} // namespace jukora::library
