/*
 * Defines three logging categories, each showing messages from info level up by default.
 */
#include "platform/logging.h"

namespace quorvel {
Q_LOGGING_CATEGORY(lcPlatform, "quorvel.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "quorvel.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcInstance, "quorvel.instance", QtInfoMsg)
} // namespace quorvel
