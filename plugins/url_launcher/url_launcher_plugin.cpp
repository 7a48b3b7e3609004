// Opens web addresses and local files with the system's default handler. Other
// schemes are refused: addresses can come from the server.

#include "platform/platform_registry.h"
#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace {

class SystemUrlLauncher final : public quorvel::UrlLauncher {
public:
    bool open(const QUrl &url) override
    {
        return quorvel::isOpenableUrl(url) && QDesktopServices::openUrl(url);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT void quorvel_register_url_launcher(quorvel::PlatformRegistrar *registrar)
{
    registrar->urlLauncher = std::make_shared<SystemUrlLauncher>();
}
