/*
 * Answers HttpClient's send and stream through one QNetworkAccessManager that the client creates
 * in its constructor and deletes in its destructor.
 */
#pragma once
#include "platform/http_client.h"

class QNetworkAccessManager;

namespace quorvel {

class QtHttpClient final : public HttpClient {
public:
    QtHttpClient();
    ~QtHttpClient() override;
    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    QCoro::Task<HttpStreamResult> stream(HttpRequest request, HeadFn onHead, PieceFn onPiece) override;

private:
    QNetworkAccessManager *m_nam;
};

} // namespace quorvel
