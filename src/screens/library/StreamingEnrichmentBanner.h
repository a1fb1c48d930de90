#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

Q_MOC_INCLUDE("LibraryCalls.h")

namespace jukora::library {

class LocalSources;

// Offers to enrich the streaming tracks of all the DJ's libraries; shows a
// spinner while that runs and a done line after it, whatever the outcome.
class StreamingEnrichmentBanner : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StreamingEnrichmentBannerModel)
    Q_PROPERTY(jukora::library::LocalSources *sources MEMBER m_sources WRITE setSources) // the enrichment; the import screen hands in its own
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

} // namespace jukora::library
