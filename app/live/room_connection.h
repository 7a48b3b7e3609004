#pragma once
// One classroom's connection to the real-time room: the platform's room
// client behind waits the classroom can co_await, with the room's events as a
// Qt signal. Made per connection attempt; releasing it leaves the room.

#include "platform/room_client.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>

namespace quorvel {

// The local participant's connection quality in the classroom's words.
QString qualityLabel(ConnectionQuality quality);

// Shown where no room client is available to this program.
QString liveVideoUnavailableText();

class RoomConnection : public QObject {
    Q_OBJECT
public:
    // Null when `make` is empty or makes nothing.
    static std::unique_ptr<RoomConnection> create(const RoomClientMaker &make);
    ~RoomConnection() override;

    QCoro::Task<RoomResult> connectTo(QString url, QString token);
    QCoro::Task<void> disconnectFromRoom();
    QCoro::Task<RoomResult> setMicrophone(bool on);
    QCoro::Task<RoomResult> setCamera(bool on);
    QCoro::Task<RoomResult> setScreenShare(bool on);
    QCoro::Task<RoomResult> publish(QByteArray payload, QString topic);

    bool isConnected() const { return m_client->isConnected(); }
    std::optional<RoomParticipant> localParticipant() const { return m_client->localParticipant(); }
    QList<RoomParticipant> remoteParticipants() const { return m_client->remoteParticipants(); }
    RoomClient &client() { return *m_client; }

Q_SIGNALS:
    void roomEvent(const quorvel::RoomEvent &event);

private:
    explicit RoomConnection(std::unique_ptr<RoomClient> client);
    QCoro::Task<RoomResult> await(std::function<void(RoomClient::Done)> start);

    std::unique_ptr<RoomClient> m_client;
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::RoomEvent)
