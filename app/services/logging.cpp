/*
 * Defines the logging categories the services write under; each shows info messages and above by
 * default.
 */
#include "services/logging.h"

namespace quorvel {
Q_LOGGING_CATEGORY(lcAccount, "quorvel.account", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFeedback, "quorvel.feedback", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "quorvel.update", QtInfoMsg)
Q_LOGGING_CATEGORY(lcReminder, "quorvel.reminder", QtInfoMsg)
} // namespace quorvel
