/*
 * Produces the ChaCha20 key stream and XORs it over data. chacha20Block builds a 16-word state
 * from the constants, key, counter and nonce. It runs ten double rounds, each a column round and
 * then a diagonal round, and adds the starting state back. chacha20Xor uses one block per 64 bytes
 * and raises the counter for each block.
 */
#include "ChaCha20.h"

#include <algorithm>

namespace shadelift {

namespace {

// bits must be from 1 to 31; every call here uses 16, 12, 8 or 7, so the right shift never reaches
// 32.
uint32_t rotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

void quarterRound(uint32_t* s, int a, int b, int c, int d) {
    s[a] += s[b];
    s[d] = rotateLeft(s[d] ^ s[a], 16);
    s[c] += s[d];
    s[b] = rotateLeft(s[b] ^ s[c], 12);
    s[a] += s[b];
    s[d] = rotateLeft(s[d] ^ s[a], 8);
    s[c] += s[d];
    s[b] = rotateLeft(s[b] ^ s[c], 7);
}

uint32_t loadLittleEndian(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

}  // namespace

std::array<uint8_t, 64> chacha20Block(const ChaChaKey& key, const ChaChaNonce& nonce, uint32_t counter) {
    // "expand 32-byte k"
    uint32_t initial[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    for (int i = 0; i < 8; ++i) initial[4 + i] = loadLittleEndian(&key[4 * i]);
    initial[12] = counter;
    for (int i = 0; i < 3; ++i) initial[13 + i] = loadLittleEndian(&nonce[4 * i]);

    uint32_t state[16];
    std::copy(std::begin(initial), std::end(initial), state);
    for (int round = 0; round < 10; ++round) {
        quarterRound(state, 0, 4, 8, 12);
        quarterRound(state, 1, 5, 9, 13);
        quarterRound(state, 2, 6, 10, 14);
        quarterRound(state, 3, 7, 11, 15);
        quarterRound(state, 0, 5, 10, 15);
        quarterRound(state, 1, 6, 11, 12);
        quarterRound(state, 2, 7, 8, 13);
        quarterRound(state, 3, 4, 9, 14);
    }
    std::array<uint8_t, 64> block{};
    for (int i = 0; i < 16; ++i) {
        // Adding the starting state back keeps the rounds from being run backwards out of the
        // output.
        const uint32_t word = state[i] + initial[i];
        // Words are stored little-endian, so 0x11223344 becomes the bytes 44 33 22 11.
        for (int b = 0; b < 4; ++b) block[4 * i + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    return block;
}

void chacha20Xor(const ChaChaKey& key, const ChaChaNonce& nonce, uint32_t counter, const uint8_t* input,
                 uint8_t* output, size_t length) {
    for (size_t offset = 0; offset < length; offset += 64, ++counter) {
        const std::array<uint8_t, 64> stream = chacha20Block(key, nonce, counter);
        // The last block may be partial: 100 bytes use all of counter 0's block and 36 bytes of
        // counter 1's.
        const size_t count = std::min<size_t>(64, length - offset);
        for (size_t i = 0; i < count; ++i) output[offset + i] = input[offset + i] ^ stream[i];
    }
}

}  // namespace shadelift
