#pragma once
// The live-class client the view-model tests hand their pages: it asks the
// fake platform's scripted HTTP, with a fixed service address and token.

#include "fakes/fakes.h"
#include "live/live_client.h"

#include <memory>

namespace quorvel::fakes {

inline std::shared_ptr<LiveClient> scriptedLiveClient(fakes::FakePlatform &platform)
{
    LiveClient::Deps c;
    c.http = platform.http;
    c.access = [] { return LiveAccess{QStringLiteral("http://service.test"), QStringLiteral("t")}; };
    return std::make_shared<LiveClient>(c);
}

} // namespace quorvel::fakes
