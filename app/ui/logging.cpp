/*
 * Defines the UI log category, enabling info messages and above.
 */
#include "ui/logging.h"

namespace quorvel {
Q_LOGGING_CATEGORY(lcUi, "quorvel.ui", QtInfoMsg)
} // namespace quorvel
