#pragma once
// The ChaCha20 stream cipher (RFC 8439) that enciphers the embedded network.
// Enciphering and deciphering are the same operation.

#include <array>
#include <cstddef>
#include <cstdint>

namespace shadelift {

using ChaChaKey = std::array<uint8_t, 32>;
using ChaChaNonce = std::array<uint8_t, 12>;

// The 64-byte key stream block for one counter value.
std::array<uint8_t, 64> chacha20Block(const ChaChaKey& key, const ChaChaNonce& nonce, uint32_t counter);

// output[i] = input[i] ^ key stream[i], the stream starting at block `counter`.
// output may be input.
void chacha20Xor(const ChaChaKey& key, const ChaChaNonce& nonce, uint32_t counter, const uint8_t* input,
                 uint8_t* output, size_t length);

}  // namespace shadelift
