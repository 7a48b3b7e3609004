#pragma once
// The reference service as the program's client tests run it: on an ephemeral
// port of 127.0.0.1, with its data in the given folder and no access log.

#include "server.h"

#include <QString>
#include <memory>

namespace quorvel::devserver {

inline ServerOptions localOptions(const QString &dataDir)
{
    ServerOptions o;
    o.dataDir = dataDir.toStdString();
    o.port = 0;
    o.accessLog = false;
    return o;
}

} // namespace quorvel::devserver
