#pragma once
// The diagnostic categories of this subsystem (QT_LOGGING_RULES selects them):
// request outcomes, never tokens.

#include <QLoggingCategory>

namespace quorvel {
Q_DECLARE_LOGGING_CATEGORY(lcLive)
} // namespace quorvel
