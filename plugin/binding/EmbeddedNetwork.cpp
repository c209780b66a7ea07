/*
 * Deciphers the embedded network with its fixed key and nonce, starting at block 0.
 */
#include "EmbeddedNetwork.h"

namespace shadelift {

void decipherNetwork(uint8_t* output, const uint8_t* input, size_t length) {
    chacha20Xor(embedded::networkKey, embedded::networkNonce, 0, input, output, length);
}

}  // namespace shadelift
