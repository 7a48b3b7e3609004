// The room-client plugin: rooms on the media server, media on PeerLink.
// Registering costs nothing: GStreamer is loaded when the first room is made,
// and where its elements are missing no room is made (the class page then
// says live video is unavailable).

#include "janus_room_client.h"
#include "peer_media_link.h"
#include "platform/platform_registry.h"
#include "room_logging.h"

#include <optional>

namespace quorvel::room {
namespace {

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
        return std::make_unique<JanusRoomClient>(options, peerLinkMaker());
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
