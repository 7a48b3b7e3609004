#pragma once
// Plain HTTP exchanges with the program's service. Failures are values: a
// response always comes back, with status 0 when no answer arrived.

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

namespace quorvel {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds timeout{15000};
};

struct HttpResponse {
    int status = 0;          // 0: no HTTP answer (network failure or time-out)
    QByteArray body;
    QByteArray contentType;  // the answer's Content-Type header, empty when it had none
    bool timedOut = false;
    QString error;           // readable reason when status is 0

    bool ok() const { return status == 200; }
};

// The head of a streamed answer, and how the exchange ended.
struct HttpStreamResult {
    int status = 0;              // 0: no HTTP answer
    qint64 contentLength = -1;   // declared length of the body; -1 when not declared
    QUrl url;                    // where the answer came from, after redirects
    QList<QPair<QByteArray, QByteArray>> headers;
    bool complete = false;       // the whole body arrived
    bool stopped = false;        // a callback asked to stop
    bool timedOut = false;       // no answer within the request's time-out
    QString error;               // readable reason when not complete

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;

    // Called once when the status and headers are in; false stops the exchange.
    using HeadFn = std::function<bool(const HttpStreamResult &head)>;
    // Each piece of the body in order; false stops the exchange.
    using PieceFn = std::function<bool(const QByteArray &piece)>;

    // An exchange whose body is handed over piece by piece as it arrives. The
    // request's time-out limits the wait for the answer's head only; the
    // transfer itself may take as long as it takes. This default hands the
    // body over in one piece once the whole exchange is done.
    virtual QCoro::Task<HttpStreamResult> stream(HttpRequest request, HeadFn onHead, PieceFn onPiece)
    {
        HttpStreamResult out;
        out.url = request.url;
        const HttpResponse res = co_await send(std::move(request));
        out.status = res.status;
        out.timedOut = res.timedOut;
        out.error = res.error;
        if (res.status == 0)
            co_return out;
        out.contentLength = res.body.size();
        if (!onHead(out) || (!res.body.isEmpty() && !onPiece(res.body))) {
            out.stopped = true;
            co_return out;
        }
        out.complete = true;
        co_return out;
    }
};

} // namespace quorvel
