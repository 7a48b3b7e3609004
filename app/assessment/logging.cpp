/*
 * Defines the assessment log category; debug messages are off by default.
 */
#include "assessment/logging.h"

namespace quorvel {
Q_LOGGING_CATEGORY(lcQuotient, "quorvel.assessment", QtInfoMsg)
} // namespace quorvel
