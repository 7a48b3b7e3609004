// The room-client plugin: rooms on the media server, media on PeerLink.
// Registering costs nothing: GStreamer is first touched when a class is
// entered, and where its elements are missing no room is made (the class
// page then says live video is unavailable).

#include "janus_room_client.h"
#include "peer_link.h"
#include "platform/platform_registry.h"
#include "room_logging.h"

#include <optional>

namespace quorvel::room {
namespace {

class PeerMediaLink final : public MediaLink {
public:
    PeerMediaLink(const PeerLinkConfig &config, PeerLinkCallbacks callbacks) : m_link(config, std::move(callbacks)) {}
    void createOffer() override { m_link.createOffer(); }
    void setRemoteDescription(const QString &type, const QString &sdp) override { m_link.setRemoteDescription(type, sdp); }
    void addRemoteCandidate(int mlineIndex, const QString &candidate) override
    {
        m_link.addRemoteCandidate(mlineIndex, candidate);
    }
    void setSending(SendSource source, bool on) override { m_link.setSending(source, on); }
    bool sendText(const QString &text) override { return m_link.sendText(text); }

private:
    PeerLink m_link;
};

class JanusRoomFactory final : public RoomClientFactory {
public:
    std::unique_ptr<RoomClient> createRoom() override
    {
        if (!m_missing) {
            m_missing = PeerLink::missingElements();
            if (!m_missing->isEmpty())
                qCWarning(lcRoom, "room: live video is unavailable, missing: %s", qUtf8Printable(*m_missing));
        }
        if (!m_missing->isEmpty())
            return nullptr;
        JanusRoomOptions options;
        // Test pictures and tones instead of the devices, for demonstrations
        // on machines without a camera or microphone.
        options.testSources = qEnvironmentVariableIntValue("QUORVEL_ROOM_TEST_SOURCES") != 0;
        return std::make_unique<JanusRoomClient>(options, [](const PeerLinkConfig &c, PeerLinkCallbacks cb) {
            return std::unique_ptr<MediaLink>(std::make_unique<PeerMediaLink>(c, std::move(cb)));
        });
    }

private:
    std::optional<QString> m_missing;
};

} // namespace
} // namespace quorvel::room

extern "C" Q_DECL_EXPORT void quorvel_register_room_janus(quorvel::PlatformRegistrar *registrar)
{
    registrar->rooms = std::make_shared<quorvel::room::JanusRoomFactory>();
}
