#pragma once
// An HTTP client for the tests against the reference service: passes
// everything to the real client and keeps what was asked and what came back.

#include "platform/http_client.h"

#include <QList>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace quorvel {

class ObservingClient final : public HttpClient {
public:
    explicit ObservingClient(std::shared_ptr<HttpClient> inner) : m_inner(std::move(inner)) {}

    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        requests << request;
        co_return co_await m_inner->send(std::move(request));
    }
    QCoro::Task<HttpStreamResult> stream(HttpRequest request, HeadFn onHead, PieceFn onPiece) override
    {
        requests << request;
        PieceFn counted = [this, onPiece](const QByteArray &piece) {
            bodyBytes += piece.size();
            return onPiece(piece);
        };
        HeadFn seen = [this, onHead](const HttpStreamResult &head) {
            heads << QStringLiteral("%1 length %2 range %3")
                         .arg(head.status)
                         .arg(head.contentLength)
                         .arg(QString::fromLatin1(head.header("Content-Range")));
            return onHead(head);
        };
        auto inner = m_inner;
        co_return co_await inner->stream(std::move(request), std::move(seen), std::move(counted));
    }

    // The named header of the i-th request; empty when it had none.
    QByteArray header(int i, const QByteArray &name) const
    {
        for (const auto &[n, v] : requests.at(i).headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }

    // For the service's cut fault: hangs up only once this client holds some
    // of the body, however slowly the machine lets it read.
    static std::function<void()> cutAfterFirstBytes(std::shared_ptr<ObservingClient> client)
    {
        return [client = std::move(client)] {
            for (int waited = 0; waited < 10000 && client->bodyBytes.load() == 0; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }

    QList<HttpRequest> requests;
    QStringList heads;   // status, declared length and range of each answer
    // Read by the service's thread too, where a cut waits for the first bytes.
    std::atomic<qint64> bodyBytes{0};

private:
    std::shared_ptr<HttpClient> m_inner;
};

} // namespace quorvel
