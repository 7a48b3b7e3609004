#pragma once
// Diagnostic categories of the background services.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFeedback)
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
Q_DECLARE_LOGGING_CATEGORY(lcReminder)
