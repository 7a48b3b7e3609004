#pragma once
// Hands an address or a local file to the system's default handler.

#include <QUrl>

namespace quorvel {

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // Only http(s) addresses and local files are opened; false otherwise or on failure.
    virtual bool open(const QUrl &url) = 0;
};

} // namespace quorvel
