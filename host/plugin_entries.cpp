/*
 * Maps each plugin name to the function that registers it with a PlatformRegistrar, and run()
 * walks the list in order, calling each function and recording its name. Speech is settled here
 * rather than in a plugin: when built with SAPI, the SAPI plugin registers first, and the general
 * text-to-speech plugin registers only when that left no tts set.
 */
#include "plugin_entries.h"

extern "C" {
void quorvel_register_audio_player(quorvel::PlatformRegistrar *);
void quorvel_register_network_connectivity(quorvel::PlatformRegistrar *);
void quorvel_register_room_janus(quorvel::PlatformRegistrar *);
void quorvel_register_secure_storage(quorvel::PlatformRegistrar *);
void quorvel_register_text_to_speech(quorvel::PlatformRegistrar *);
void quorvel_register_url_launcher(quorvel::PlatformRegistrar *);
#ifdef QUORVEL_HAS_NOTIFICATIONS
void quorvel_register_notifications(quorvel::PlatformRegistrar *);
#endif
#ifdef QUORVEL_HAS_SAPI
void quorvel_register_sapi_speech(quorvel::PlatformRegistrar *);
#endif
}

namespace {

// Speech: SAPI 5 where it has a Chinese voice, espeak-ng otherwise.
void registerSpeech(quorvel::PlatformRegistrar *registrar)
{
#ifdef QUORVEL_HAS_SAPI
    quorvel_register_sapi_speech(registrar);
    // A set tts means SAPI took the role, so the general plugin is skipped and cannot replace it.
    if (registrar->tts)
        return;
#endif
    quorvel_register_text_to_speech(registrar);
}

} // namespace

namespace quorvel::host {

const std::vector<PluginEntry> &pluginEntries()
{
    // Built once on the first call and returned by reference, so every caller sees the same order;
    // the notifications entry exists only in builds that define QUORVEL_HAS_NOTIFICATIONS.
    static const std::vector<PluginEntry> entries{
        {"audio_player", &quorvel_register_audio_player},
        {"network_connectivity", &quorvel_register_network_connectivity},
        {"room_janus", &quorvel_register_room_janus},
        {"secure_storage", &quorvel_register_secure_storage},
        {"text_to_speech", &registerSpeech},
        {"url_launcher", &quorvel_register_url_launcher},
#ifdef QUORVEL_HAS_NOTIFICATIONS
        {"notifications", &quorvel_register_notifications},
#endif
    };
    return entries;
}

} // namespace quorvel::host
