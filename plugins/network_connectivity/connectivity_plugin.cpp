// Network connectivity from the system's network information backend; where
// none is available the program assumes it is online and lets requests fail.

#include "platform/connectivity.h"
#include "platform/platform_registry.h"

#include <QNetworkInformation>

namespace {

// Derives from QObject as well as Connectivity so that it can be the context of the reachability
// connection below, which then ends when this object is destroyed.
class SystemConnectivity final : public QObject, public quorvel::Connectivity {
public:
    SystemConnectivity()
    {
        // The platform's default backend is tried first, then any backend that offers
        // Reachability; when neither loads, m_info stays null and online() reports true.
        if (QNetworkInformation::loadDefaultBackend()
            || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            m_info = QNetworkInformation::instance();
        }
        if (m_info) {
            QObject::connect(m_info, &QNetworkInformation::reachabilityChanged, this,
                             [this] {
                                 // onChanged receives the recomputed online(), not the raw
                                 // reachability value.
                                 if (onChanged)
                                     onChanged(online());
                             });
        }
    }

    bool online() const override
    {
        // A missing backend, or one that cannot report reachability, counts as online.
        if (!m_info || !m_info->supports(QNetworkInformation::Feature::Reachability))
            return true;
        const auto r = m_info->reachability();
        // Unknown and Site count as online; Disconnected and Local do not, so a machine that only
        // reaches its local network reports false.
        return r == QNetworkInformation::Reachability::Online || r == QNetworkInformation::Reachability::Unknown
               || r == QNetworkInformation::Reachability::Site;
    }

private:
    QNetworkInformation *m_info = nullptr;
};

} // namespace

extern "C" Q_DECL_EXPORT void quorvel_register_network_connectivity(quorvel::PlatformRegistrar *registrar)
{
    registrar->connectivity = std::make_shared<SystemConnectivity>();
}
