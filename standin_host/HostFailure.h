#pragma once

#include <stdexcept>

namespace standin {

// Something the stand-in host cannot do, with the reason as its text.
class HostFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace standin
