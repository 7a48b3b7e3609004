/*
 * Holds the current session in one file-wide pointer; a session being destroyed clears it only
 * while it is still current.
 */
#include "ui/session.h"

namespace quorvel {

namespace {
Session *g_current = nullptr;
} // namespace

Session::~Session()
{
    if (g_current == this)
        g_current = nullptr;
}

Session *Session::current()
{
    return g_current;
}

void Session::setCurrent(Session *session)
{
    g_current = session;
}

} // namespace quorvel
