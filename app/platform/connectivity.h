#pragma once
// Whether the machine has a network connection right now. Implemented by a
// plugin, so it is a plain interface (no QObject crosses the library boundary).

#include <functional>

namespace quorvel {

class Connectivity {
public:
    virtual ~Connectivity() = default;
    virtual bool online() const = 0;
    // Called on the UI thread whenever the answer of online() changes.
    std::function<void(bool)> onChanged;
};

} // namespace quorvel
