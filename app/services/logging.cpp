#include "services/logging.h"

Q_LOGGING_CATEGORY(lcFeedback, "quorvel.feedback", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "quorvel.update", QtInfoMsg)
Q_LOGGING_CATEGORY(lcReminder, "quorvel.reminder", QtInfoMsg)
