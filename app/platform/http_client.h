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

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
};

} // namespace quorvel
