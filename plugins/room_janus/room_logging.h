#pragma once
// The room plugin's diagnostics (QT_LOGGING_RULES="quorvel.room.*=true").
// Never a token, pin or message content in them.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRoom)
