/*
 * Defines lcTts as "quorvel.tts"; debug messages stay off unless enabled.
 */
#include "read_aloud/logging.h"

namespace quorvel {
Q_LOGGING_CATEGORY(lcTts, "quorvel.tts", QtInfoMsg)
} // namespace quorvel
