#pragma once
// Diagnostics of the live classes: request outcomes, never tokens.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLive)
