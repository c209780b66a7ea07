#pragma once
// The retouching network carried inside the plug-in, enciphered. The block is
// generated at build time; only this module holds the means to read it.

#include <cstddef>
#include <cstdint>

#include "ChaCha20.h"

namespace shadelift {

namespace embedded {
extern const uint8_t networkBlock[];
extern const size_t networkBlockSize;
extern const ChaChaKey networkKey;
extern const ChaChaNonce networkNonce;
}  // namespace embedded

// Deciphers `length` bytes of an enciphered network block into `output`.
void decipherNetwork(uint8_t* output, const uint8_t* input, size_t length);

}  // namespace shadelift
