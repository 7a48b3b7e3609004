/*
 * Defines the screens' logging category, with info messages and above enabled by default.
 */
#include "screens/logging.h"

namespace quorvel {
Q_LOGGING_CATEGORY(lcScreens, "quorvel.screens", QtInfoMsg)
} // namespace quorvel
