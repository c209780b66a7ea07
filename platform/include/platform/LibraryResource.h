#pragma once
// Resources carried inside a library file, by type and id. On Windows they are
// the module's resources, compiled from a resource script in US English; on
// Linux a resource is an ELF section of the library named
// ".resource.<type>.<id>", placed with PLATFORM_RESOURCE.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Puts a constant variable's bytes into the library file as resource (type, id).
#define PLATFORM_RESOURCE(type, id) [[gnu::used, gnu::section(".resource." type "." #id)]]

namespace platform {

// The bytes of resource (type, id) in the library file at `libraryPath`;
// nullopt when the file carries no such resource. Throws std::runtime_error
// when the file cannot be read or is not a library of this platform.
std::optional<std::vector<uint8_t>> readLibraryResource(const std::string& libraryPath, const std::string& type,
                                                        int id);

}  // namespace platform
