/*
 * Defines the audio log category; debug messages stay off unless enabled by rules.
 */
#include "recordings/logging.h"

namespace quorvel {
Q_LOGGING_CATEGORY(lcAudio, "quorvel.audio", QtInfoMsg)
} // namespace quorvel
