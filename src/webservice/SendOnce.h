#pragma once

#include <QByteArray>
#include <QNetworkRequest>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace jukora::webservice {

// Sends a request whose body goes out at most once. Qt's HTTP layer sends a
// request again by itself when its connection closes before any answer came
// (a keep-alive connection the server or a relay closed as the request went
// out), and to do so reads the body again from its start. Through anything
// that forwards requests (a reverse proxy, a load balancer, a relay) the
// first copy may already have acted, so both would. Here the body cannot be
// read a second time: Qt ends the reply with ContentReSendError instead, which
// the caller takes as a call without an answer, as after a timeout.
// A write without a body (a DELETE, a POST that names all in its path) is
// sent with an empty body of that kind, so it is not sent again either. Only
// a safe read (GET, HEAD, OPTIONS) without a body goes out as Qt sends it: sending it
// again changes nothing. The reply belongs to the caller; the body lives as
// long as the reply.
QNetworkReply *sendOnce(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &method,
                        const std::optional<QByteArray> &body);

} // namespace jukora::webservice
