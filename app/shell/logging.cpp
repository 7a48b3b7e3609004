/*
 * Defines the two logging categories, each enabled from info level up.
 */
#include "shell/logging.h"

namespace quorvel {
Q_LOGGING_CATEGORY(lcApp, "quorvel.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStartup, "quorvel.startup", QtInfoMsg)
} // namespace quorvel
