/*
 * Defines the live logging category, with debug messages off by default.
 */
#include "live/logging.h"

namespace quorvel {
Q_LOGGING_CATEGORY(lcLive, "quorvel.live", QtInfoMsg)
} // namespace quorvel
