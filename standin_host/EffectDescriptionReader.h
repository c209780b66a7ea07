#pragma once
// Reading a plug-in's effect description (PiPL): the properties that tell the
// host what the library is and where its entry point is.

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct PiplProperty {
    uint32_t vendor;
    uint32_t key;
    uint32_t id;
    std::vector<uint8_t> data;  // without the padding
};

// The properties in file order; throws HostFailure when the record is damaged.
std::vector<PiplProperty> readEffectDescription(const std::vector<uint8_t>& bytes);

// The name in the 64-bit Windows entry-point property ('8664'); throws
// HostFailure when the description names none.
std::string entryPointName(const std::vector<PiplProperty>& properties);

}  // namespace standin
