#include "live/logging.h"

Q_LOGGING_CATEGORY(lcLive, "quorvel.live", QtInfoMsg)
