#pragma once

#include "model/MusicRequest.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace jukora::live {

// The current event's music requests, in the order the web service sent them,
// and the views the console screens show. The views are computed on every
// read; each keeps its entries' relative order where its sort key ties.
class RequestStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The live store owns the one request store.")
    Q_PROPERTY(QList<jukora::MusicRequest> requests READ requests WRITE setRequests NOTIFY requestsChanged)   // all requests
    Q_PROPERTY(QList<jukora::MusicRequest> pendingRequests READ pendingRequests NOTIFY requestsChanged)     // most votes first
    Q_PROPERTY(QList<jukora::MusicRequest> confirmedRequests READ confirmedRequests NOTIFY requestsChanged) // newest confirmation first
    Q_PROPERTY(QList<jukora::MusicRequest> declinedRequests READ declinedRequests NOTIFY requestsChanged)   // as sent
    Q_PROPERTY(QList<jukora::MusicRequest> playedRequests READ playedRequests NOTIFY requestsChanged)       // as sent
    Q_PROPERTY(QList<jukora::MusicRequest> topVotedRequests READ topVotedRequests NOTIFY requestsChanged)   // top 20 open requests by votes
public:
    static constexpr qsizetype kTopVotedLimit = 20;

    explicit RequestStore(QObject *parent = nullptr);

    const QList<MusicRequest> &requests() const { return m_requests; }
    // The event the list is of (setRequestsOf); empty before the first.
    const QString &eventId() const { return m_eventId; }
    // Replaces the list. requestsChanged follows only when the new list
    // differs (in length or in any field of any record); requestsWritten
    // follows every assignment, also of an equal list.
    void setRequests(QList<MusicRequest> requests);
    // The list of an event, as the service sent it.
    void setRequestsOf(const QString &eventId, QList<MusicRequest> requests);
    // Changes the stored list in place (insert, remove, replace); always
    // emits both signals.
    void modifyRequests(const std::function<void(QList<MusicRequest> &)> &change);

    // Pending, most votes first.
    QList<MusicRequest> pendingRequests() const;
    // Confirmed, by confirmedAt as text, newest first; no confirmedAt counts as "" and comes last.
    QList<MusicRequest> confirmedRequests() const;
    QList<MusicRequest> declinedRequests() const;
    QList<MusicRequest> playedRequests() const;
    // Pending or confirmed with at least one vote, most votes first, at most 20.
    QList<MusicRequest> topVotedRequests() const;

Q_SIGNALS:
    void requestsChanged();
    // After every write of the list, equal or not: the hand-off to the
    // players follows it.
    void requestsWritten();

private:
    QList<MusicRequest> withStatus(RequestStatus status) const;

    QList<MusicRequest> m_requests;
    QString m_eventId;
};

} // namespace jukora::live
