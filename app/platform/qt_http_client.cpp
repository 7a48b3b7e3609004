#include "platform/qt_http_client.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace quorvel {

QtHttpClient::QtHttpClient() : m_nam(new QNetworkAccessManager)
{
    m_nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QtHttpClient::~QtHttpClient()
{
    delete m_nam;
}

QCoro::Task<HttpResponse> QtHttpClient::send(HttpRequest request)
{
    QNetworkRequest req(request.url);
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);
    QPointer<QNetworkReply> reply =
        m_nam->sendCustomRequest(req, request.method, request.body);

    HttpResponse out;
    const auto finished = co_await qCoro(reply.data(), &QNetworkReply::finished, request.timeout);
    if (!reply) {
        out.error = QStringLiteral("request cancelled");
        co_return out;
    }
    if (!finished) {
        // The whole exchange took too long: drop it, whatever arrives later.
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
        out.timedOut = true;
        out.error = QStringLiteral("timed out");
        co_return out;
    }
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.contentType = reply->rawHeader("Content-Type");
    if (out.status == 0)
        out.error = reply->errorString();
    reply->deleteLater();
    co_return out;
}

} // namespace quorvel
