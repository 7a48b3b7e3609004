#pragma once
// The platform plugins the host registers, in the order the application expects:
// audio playback, network connectivity, secure credential storage, text-to-speech,
// WebRTC, real-time rooms, URL launching. A facility whose plugin is not built
// into this host is simply absent from the list.

#include "platform/platform_registry.h"

#include <vector>

namespace quorvel::host {

struct PluginEntry {
    const char *name;
    PluginRegisterFn registerFn;
};

const std::vector<PluginEntry> &pluginEntries();

} // namespace quorvel::host
