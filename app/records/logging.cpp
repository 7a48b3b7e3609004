/*
 * Defines the state logging category, with info-level messages and above enabled by default.
 */
#include "records/logging.h"

namespace quorvel {
Q_LOGGING_CATEGORY(lcState, "quorvel.state", QtInfoMsg)
} // namespace quorvel
