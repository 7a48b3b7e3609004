#include "live/room_connection.h"

#include <QCoreApplication>
#include <QPointer>
#include <coroutine>

namespace quorvel {

namespace {

// The outcome of one room-client operation, awaited once.
struct Outcome {
    std::optional<RoomResult> result;
    std::coroutine_handle<> waiter;
};

// Resumes the waiting coroutine on a later turn of the event loop, never on
// the room client's own stack: the coroutine may go on to release the client.
struct OutcomeAwaiter {
    std::shared_ptr<Outcome> o;
    bool await_ready() const noexcept { return o->result.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { o->waiter = h; }
    RoomResult await_resume() const { return *o->result; }
};

RoomClient::Done settler(const std::shared_ptr<Outcome> &o)
{
    return [o](RoomResult r) {
        if (o->result)
            return;  // a client that answers twice: the first answer stands
        o->result = std::move(r);
        if (auto h = std::exchange(o->waiter, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    };
}

} // namespace

QString qualityLabel(ConnectionQuality quality)
{
    switch (quality) {
    case ConnectionQuality::Excellent:
    case ConnectionQuality::Good:
        return QStringLiteral("網絡良好");
    case ConnectionQuality::Poor:
        return QStringLiteral("網絡一般");
    case ConnectionQuality::Lost:
        return QStringLiteral("網絡中斷");
    case ConnectionQuality::Unknown:
        break;
    }
    return QStringLiteral("—");
}

QString liveVideoUnavailableText()
{
    return QStringLiteral("這台電腦沒有可用的直播影音元件，暫時無法觀看或發送直播影像與聲音。");
}

std::unique_ptr<RoomConnection> RoomConnection::create(const RoomClientMaker &make)
{
    if (!make)
        return nullptr;
    std::unique_ptr<RoomClient> client = make();
    if (!client)
        return nullptr;
    return std::unique_ptr<RoomConnection>(new RoomConnection(std::move(client)));
}

RoomConnection::RoomConnection(std::unique_ptr<RoomClient> client) : m_client(std::move(client))
{
    // Events go out as a signal; a receiver may release this connection, so
    // the emission is guarded.
    QPointer<RoomConnection> self(this);
    m_client->onEvent = [self](const RoomEvent &e) {
        if (self)
            Q_EMIT self->roomEvent(e);
    };
}

RoomConnection::~RoomConnection()
{
    // Nothing of the client may call back into a connection that is gone.
    m_client->onEvent = nullptr;
}

QCoro::Task<RoomResult> RoomConnection::await(std::function<void(RoomClient::Done)> start)
{
    auto o = std::make_shared<Outcome>();
    start(settler(o));
    // A named awaiter: GCC 12 destroys a temporary awaiter twice, which here
    // released the outcome's last reference a second time.
    OutcomeAwaiter outcome{std::move(o)};
    co_return co_await outcome;
}

QCoro::Task<RoomResult> RoomConnection::connectTo(QString url, QString token)
{
    RoomClient *c = m_client.get();
    auto start = [c, url, token](RoomClient::Done done) { c->connect(url, token, std::move(done)); };
    co_return co_await await(std::move(start));
}

QCoro::Task<void> RoomConnection::disconnectFromRoom()
{
    RoomClient *c = m_client.get();
    auto start = [c](RoomClient::Done done) { c->disconnect([done] { done(RoomResult::success()); }); };
    co_await await(std::move(start));
}

QCoro::Task<RoomResult> RoomConnection::setMicrophone(bool on)
{
    RoomClient *c = m_client.get();
    auto start = [c, on](RoomClient::Done done) { c->setMicrophoneEnabled(on, std::move(done)); };
    co_return co_await await(std::move(start));
}

QCoro::Task<RoomResult> RoomConnection::setCamera(bool on)
{
    RoomClient *c = m_client.get();
    auto start = [c, on](RoomClient::Done done) { c->setCameraEnabled(on, std::move(done)); };
    co_return co_await await(std::move(start));
}

QCoro::Task<RoomResult> RoomConnection::setScreenShare(bool on)
{
    RoomClient *c = m_client.get();
    auto start = [c, on](RoomClient::Done done) { c->setScreenShareEnabled(on, std::move(done)); };
    co_return co_await await(std::move(start));
}

QCoro::Task<RoomResult> RoomConnection::publish(QByteArray payload, QString topic)
{
    RoomClient *c = m_client.get();
    auto start = [c, payload, topic](RoomClient::Done done) { c->publishData(payload, topic, std::move(done)); };
    co_return co_await await(std::move(start));
}

} // namespace quorvel
