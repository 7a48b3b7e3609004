#pragma once
// Runs a test body in a given local time zone and restores the previous one.

#include <QByteArray>
#include <QtGlobal>
#include <time.h>

namespace quorvel::testing {

class LocalZone {
public:
    explicit LocalZone(const char *tz) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace quorvel::testing
