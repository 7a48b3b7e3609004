#include "platform/qt_http_client.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace quorvel {

namespace {
constexpr qint64 kStreamBufferBytes = 256 * 1024;
} // namespace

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

QCoro::Task<HttpStreamResult> QtHttpClient::stream(HttpRequest request, HeadFn onHead, PieceFn onPiece)
{
    QNetworkRequest req(request.url);
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);
    QPointer<QNetworkReply> reply = m_nam->sendCustomRequest(req, request.method, request.body);
    // The body is handed over piece by piece on the UI thread: a bounded buffer
    // keeps the network from heaping up more than a frame's share of work for it.
    reply->setReadBufferSize(kStreamBufferBytes);

    // Shared with the callbacks below, which may outlive this frame's locals
    // only until the reply is deleted at the end.
    struct State {
        HttpStreamResult out;
        bool headDone = false;
        bool stopped = false;
    };
    auto state = std::make_shared<State>();
    QNetworkReply *r = reply.data();

    // Aborting emits finished() at once, which would resume this coroutine
    // inside a callback; the abort is queued so it resumes from the event loop.
    auto stop = [state, r] {
        if (state->stopped)
            return;
        state->stopped = true;
        QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    auto takeHead = [state, r, onHead, stop] {
        if (state->headDone || state->stopped)
            return;
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0)
            return;
        state->headDone = true;
        auto &out = state->out;
        out.status = status;
        out.url = r->url();
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        out.contentLength = length.isValid() ? length.toLongLong() : -1;
        for (const auto &pair : r->rawHeaderPairs())
            out.headers << pair;
        if (!onHead(out))
            stop();
    };
    auto drain = [state, r, onPiece, stop, takeHead] {
        takeHead();
        while (!state->stopped && r->bytesAvailable() > 0) {
            const QByteArray piece = r->read(64 * 1024);
            if (!piece.isEmpty() && !onPiece(piece))
                stop();
        }
    };

    // Only the wait for the answer's head is limited in time.
    auto *headTimer = new QTimer(r);
    headTimer->setSingleShot(true);
    QObject::connect(headTimer, &QTimer::timeout, r, [state, r] {
        if (state->headDone || state->stopped)
            return;
        state->out.timedOut = true;
        state->stopped = true;
        QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [state, headTimer, takeHead] {
        takeHead();
        if (state->headDone)
            headTimer->stop();
    });
    QObject::connect(r, &QIODevice::readyRead, r, drain);
    headTimer->start(request.timeout);

    co_await qCoro(r, &QNetworkReply::finished);
    if (!reply) {
        state->out.error = QStringLiteral("request cancelled");
        co_return state->out;
    }
    if (!state->out.timedOut)
        drain();
    reply->disconnect();
    HttpStreamResult out = state->out;
    out.stopped = state->stopped && !out.timedOut;
    if (out.timedOut) {
        out.status = 0;
        out.error = QStringLiteral("timed out");
    } else if (!out.stopped) {
        out.complete = out.status != 0 && reply->error() == QNetworkReply::NoError;
        // Qt reports 4xx and 5xx answers as errors of their own kind; their
        // bodies still arrived whole.
        const auto e = reply->error();
        if ((e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError)
            || (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError))
            out.complete = true;
        if (!out.complete)
            out.error = reply->errorString();
    }
    reply->deleteLater();
    co_return out;
}

} // namespace quorvel
