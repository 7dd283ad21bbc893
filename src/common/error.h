// The error type that ends a command: it carries the system's own message text, which the
// programs show as it stands.
#pragma once

#include <stdexcept>
#include <string>

namespace rastrel {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace rastrel
