// The room-client plugin: rooms on the media server, media on GStreamer.
// Registering costs nothing: the room client and its media live in a module
// of their own (quorvel_room_engine) loaded when the first class is entered;
// where it or a GStreamer element is missing no room is made (the class page
// then says live video is unavailable).

#include "platform/platform_registry.h"
#include "platform/room_client.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QLoggingCategory>
#include <optional>

Q_LOGGING_CATEGORY(lcRoomPlugin, "quorvel.room", QtInfoMsg)

namespace quorvel::room {
namespace {

using MissingFn = void (*)(QString *);
using MakeFn = RoomClient *(*)(bool);

class JanusRoomFactory final : public RoomClientFactory {
public:
    std::unique_ptr<RoomClient> createRoom() override
    {
        if (!m_problem)
            m_problem = load();
        if (!m_problem->isEmpty())
            return nullptr;
        // Test pictures and tones instead of the devices, for demonstrations
        // on machines without a camera or microphone.
        return std::unique_ptr<RoomClient>(m_make(qEnvironmentVariableIntValue("QUORVEL_ROOM_TEST_SOURCES") != 0));
    }

private:
    // Empty when rooms can be made; else why not (logged once).
    QString load()
    {
        // Beside the program, as every plugin; the module stays loaded.
        m_engine.setFileName(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel_room_engine"));
        QString problem;
        if (!m_engine.load()) {
            problem = QStringLiteral("the room module cannot be loaded: ") + m_engine.errorString();
        } else {
            auto missing = reinterpret_cast<MissingFn>(m_engine.resolve("quorvel_room_engine_missing"));
            m_make = reinterpret_cast<MakeFn>(m_engine.resolve("quorvel_room_engine_make"));
            if (!missing || !m_make)
                problem = QStringLiteral("the room module is incomplete");
            else
                missing(&problem);
        }
        if (!problem.isEmpty())
            qCWarning(lcRoomPlugin, "room: live video is unavailable: %s", qUtf8Printable(problem));
        return problem;
    }

    QLibrary m_engine;
    MakeFn m_make = nullptr;
    std::optional<QString> m_problem;
};

} // namespace
} // namespace quorvel::room

extern "C" Q_DECL_EXPORT void quorvel_register_room_janus(quorvel::PlatformRegistrar *registrar)
{
    registrar->rooms = std::make_shared<quorvel::room::JanusRoomFactory>();
}
