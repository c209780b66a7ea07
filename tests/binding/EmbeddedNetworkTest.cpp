// The plug-in's cipher and the network block it carries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BackendFixture.h"
#include "EmbeddedNetwork.h"

namespace {

using namespace shadelift;

// Reads two hex digits per byte, so "0aff" gives {0x0a, 0xff}; a last unpaired digit is dropped
// because the loop needs both characters of a pair.
std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Byte i of the key holds i, the key both RFC 8439 vectors below use.
ChaChaKey countingKey() {
    ChaChaKey key;
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
    return key;
}

// RFC 8439, 2.3.2: the block function.
TEST(ChaCha20, BlockFunctionTestVector) {
    const ChaChaNonce nonce = {0, 0, 0, 9, 0, 0, 0, 0x4a, 0, 0, 0, 0};
    // Counter 1 selects the keystream block the expected bytes belong to.
    const auto block = chacha20Block(countingKey(), nonce, 1);
    const auto expected = fromHex(
        "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
        "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end()), expected);
}

// RFC 8439, 2.4.2: enciphering a text of 114 bytes (two blocks).
TEST(ChaCha20, EncryptionTestVectorAndRoundTrip) {
    const ChaChaNonce nonce = {0, 0, 0, 0, 0, 0, 0, 0x4a, 0, 0, 0, 0};
    const std::string text =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
        "would be it.";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // Deciphering is the same XOR with the same key, nonce and counter, so the second call below
    // must give back the text; input and output point at one buffer, so this works in place.
    chacha20Xor(countingKey(), nonce, 1, bytes.data(), bytes.data(), bytes.size());
    EXPECT_EQ(bytes, fromHex("6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0b"
                             "f91b65c5524733ab8f593dabcd62b3571639d624e65152ab8f530c359f0861d8"
                             "07ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806818ce91ab7793736"
                             "5af90bbf74a35be6b40b8eedf2785e42874d"));
    chacha20Xor(countingKey(), nonce, 1, bytes.data(), bytes.data(), bytes.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
}

std::vector<uint8_t> decipheredBlock() {
    std::vector<uint8_t> network(embedded::networkBlockSize);
    // Each call deciphers the whole embedded block afresh into a buffer of its size, so the tests
    // share no state.
    decipherNetwork(network.data(), embedded::networkBlock, network.size());
    return network;
}

TEST(EmbeddedNetwork, DeciphersToTheBuiltNetwork) {
    const std::vector<char> built = test::readFile(SHADELIFT_EMBEDDED_NETWORK_FILE);
    const std::vector<uint8_t> network = decipheredBlock();
    // Sizes are asserted first so that std::equal below never reads past the end of the built
    // file.
    ASSERT_EQ(network.size(), built.size());
    EXPECT_TRUE(std::equal(network.begin(), network.end(), reinterpret_cast<const uint8_t*>(built.data())));
    // The block itself is not the network in the clear.
    EXPECT_FALSE(std::equal(network.begin(), network.end(), embedded::networkBlock));
}

TEST(EmbeddedNetwork, LoadsIntoTheBackendAndAFlippedByteDoesNot) {
    test::BackendContext context;
    std::vector<uint8_t> network = decipheredBlock();
    const auto size = static_cast<int32_t>(network.size());
    // On failure the backend's error text is printed with the assertion.
    EXPECT_TRUE(loadModelEx(context.handle(), network.data(), size, "", "", 1, 1)) << context.takeErrorText();

    std::vector<uint8_t> block(embedded::networkBlock, embedded::networkBlock + embedded::networkBlockSize);
    // Changing one bit of the first enciphered byte must make the result unloadable, and the
    // backend must say why in its error text.
    block[0] ^= 0x01;
    // Deciphers over the good network in place; the size stays the same, so the earlier size value
    // still holds.
    decipherNetwork(network.data(), block.data(), block.size());
    EXPECT_FALSE(loadModelEx(context.handle(), network.data(), size, "", "", 1, 1));
    EXPECT_NE(context.takeErrorText().find("protobuf parsing failed"), std::string::npos);
}

}  // namespace
