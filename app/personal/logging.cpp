/*
 * Defines lcPersonal; debug messages stay off unless logging rules enable them.
 */
#include "personal/logging.h"

namespace quorvel {
Q_LOGGING_CATEGORY(lcPersonal, "quorvel.personal", QtInfoMsg)
} // namespace quorvel
