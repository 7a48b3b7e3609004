#pragma once
// What the host's plugins hand to the application module. Header-only: the host,
// every plugin and the module include it, and nothing else crosses between them.

#include <QString>
#include <QStringList>
#include <memory>

namespace quorvel {

class SecureStore;
class Connectivity;
class UrlLauncher;
class TtsEngine;
class AudioPlayer;
class NotificationScheduler;
class RoomClientFactory;

struct PlatformRegistrar {
    std::shared_ptr<SecureStore> secureStore;
    std::shared_ptr<Connectivity> connectivity;
    std::shared_ptr<UrlLauncher> urlLauncher;
    std::shared_ptr<TtsEngine> tts;
    std::shared_ptr<AudioPlayer> audioPlayer;
    std::shared_ptr<NotificationScheduler> notifications;
    std::shared_ptr<RoomClientFactory> rooms;
    // Plugin names in the order they registered, for diagnostics.
    QStringList registered;
};

// Signature of every plugin's one registration entry.
using PluginRegisterFn = void (*)(PlatformRegistrar *);

} // namespace quorvel
