#pragma once
// The one place application code reaches the world outside it. The host fills it
// from its plugins and the module's own implementations; tests fill it with fakes.

#include "platform/app_info.h"
#include "platform/audio_player.h"
#include "platform/assets.h"
#include "platform/connectivity.h"
#include "platform/file_system.h"
#include "platform/http_client.h"
#include "platform/media_controls.h"
#include "platform/notification_scheduler.h"
#include "platform/preference_store.h"
#include "platform/room_client.h"
#include "platform/secure_store.h"
#include "platform/system_appearance.h"
#include "platform/tts_engine.h"
#include "platform/url_launcher.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace quorvel {

struct PlatformRegistrar;

class Platform {
public:
    std::shared_ptr<SecureStore> secureStore;
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<FileSystem> files;
    std::shared_ptr<Assets> assets;
    std::shared_ptr<AppInfo> appInfo;
    std::shared_ptr<Connectivity> connectivity;
    std::shared_ptr<UrlLauncher> urlLauncher;
    std::shared_ptr<SystemAppearance> appearance;
    // Absent when no speech engine plugin registered; read-aloud then says so.
    std::shared_ptr<TtsEngine> tts;
    // Absent when no audio plugin registered; recordings then do not play.
    std::shared_ptr<AudioPlayer> audioPlayer;
    // Absent where the system cannot schedule local notifications.
    std::shared_ptr<NotificationScheduler> notifications;
    // Absent when no room client plugin registered; the class page then says
    // live video is unavailable.
    std::shared_ptr<RoomClientFactory> rooms;
    // The desktop's media keys; absent without a session bus.
    std::shared_ptr<MediaControls> mediaControls;
    // Opens the preference store; the start-up sequence calls it as its first step.
    std::function<std::unique_ptr<PreferenceStore>()> openPreferences;
    // Moves a store that cannot be used out of the way, keeping it beside the
    // new one under a dated name; returns where it is now. Throws
    // PrefOpenError when it cannot be moved. Absent where there is no file.
    std::function<QString(const QDateTime &now)> setPreferencesAside;

    static Platform &instance();
    // Replaces the process-wide platform (the host at start, tests per fixture).
    static void install(std::unique_ptr<Platform> platform);

    // The real implementations for a desktop process: the module's own ones plus
    // whatever the host's plugins registered (memory-only fallbacks otherwise).
    static std::unique_ptr<Platform> makeDesktop(const PlatformRegistrar &registrar,
                                                 const QString &assetRoot,
                                                 const QString &dataDir);
};

// Shipped files read from a folder (the program's data/assets, or an author's tree).
std::shared_ptr<Assets> makeDirAssets(const QString &root);
// The desktop's file system (what Platform::makeDesktop installs).
std::shared_ptr<FileSystem> makeDesktopFileSystem();

} // namespace quorvel
