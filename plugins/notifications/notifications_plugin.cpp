// Local notifications on Linux: weekly reminders as systemd user timers.

#include "platform/platform_registry.h"
#include "systemd_scheduler.h"

extern "C" Q_DECL_EXPORT void quorvel_register_notifications(quorvel::PlatformRegistrar *registrar)
{
    using quorvel::notifications::SystemdScheduler;
    registrar->notifications = std::make_shared<SystemdScheduler>(SystemdScheduler::defaultOptions());
}
