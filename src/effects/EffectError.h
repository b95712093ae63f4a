// The one error type of the effects library: raised before any pixel changes when an effect or the
// bitmap is handed arguments it cannot work with.
#pragma once

#include <stdexcept>
#include <string>

namespace zel {

class EffectError : public std::runtime_error {
 public:
  explicit EffectError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace zel
