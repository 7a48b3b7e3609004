#pragma once
// Diagnostics of the assessment (debug output only, never shown).

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcQuotient)
