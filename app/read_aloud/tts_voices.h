#pragma once
// Voice classification shared by the speech service's preparation steps.

#include <QString>
#include <optional>

namespace quorvel {

// Female voices first, then male, then unknown.
int voiceGenderRank(const std::optional<QString> &gender);

} // namespace quorvel
