// The room plugin registers without loading anything of the media stack:
// GStreamer (and the media module with it) is loaded when the first room is
// made.

#include "platform/platform_registry.h"
#include "platform/room_client.h"

#include <QFile>
#include <gtest/gtest.h>

extern "C" void quorvel_register_room_janus(quorvel::PlatformRegistrar *);

namespace {

bool mapped(const char *name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

} // namespace

TEST(RoomPlugin, LoadsTheMediaStackOnlyWhenARoomIsMade)
{
    quorvel::PlatformRegistrar registrar;
    quorvel_register_room_janus(&registrar);
    ASSERT_TRUE(registrar.rooms);
    EXPECT_FALSE(mapped("libgstreamer-1.0"));
    EXPECT_FALSE(mapped("libquorvel_room_gst"));

    // Where the media layer cannot run no room is made; either way its module
    // was looked for now.
    const auto room = registrar.rooms->createRoom();
    EXPECT_TRUE(mapped("libquorvel_room_gst"));
    if (room) {
        EXPECT_FALSE(room->isConnected());
    }
}
