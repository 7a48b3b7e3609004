#pragma once
// Hands an address or a local file to the system's default handler.

#include <QUrl>

namespace quorvel {

// Addresses can come from the server: only web addresses with a host and
// local files are ever handed to the system.
inline bool isOpenableUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    return web || url.isLocalFile();
}

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // Only http(s) addresses and local files are opened; false otherwise or on failure.
    virtual bool open(const QUrl &url) = 0;
};

} // namespace quorvel
