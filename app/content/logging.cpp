/*
 * Registers the content logging category; messages below info level are off by default.
 */
#include "content/logging.h"

namespace quorvel {
Q_LOGGING_CATEGORY(lcContent, "quorvel.content", QtInfoMsg)
} // namespace quorvel
