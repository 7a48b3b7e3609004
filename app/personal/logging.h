#pragma once
// The diagnostic categories of this subsystem (QT_LOGGING_RULES selects them).

#include <QLoggingCategory>

namespace quorvel {
Q_DECLARE_LOGGING_CATEGORY(lcPersonal)
} // namespace quorvel
