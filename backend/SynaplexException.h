#pragma once

#include <exception>

namespace synaplex {

// Thrown when a float tiled prediction starts while another one is running.
struct SynaplexException : std::exception {
    const char* what() const noexcept override { return "Synaplex exception: No multithreading allowed!!!"; }
};

}  // namespace synaplex
