#include "services/logging.h"

namespace quorvel {
Q_LOGGING_CATEGORY(lcAccount, "quorvel.account", QtInfoMsg)
} // namespace quorvel
