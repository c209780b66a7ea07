// The effect description resource inside the plug-in file, byte for byte.

#include <gtest/gtest.h>

#include "HostFailure.h"
#include "HostedPlugIn.h"
#include "platform/LibraryResource.h"

namespace hosttest {
namespace {

// Checks the effect description in three ways. First, the raw resource bytes read from the plug-in
// file are compared with a hand-written table. Second, the host's parse is checked: property
// count, first key and the entry point name. Third, the parser must refuse damaged inputs by
// throwing HostFailure.
TEST(EffectDescription, TheResourceHoldsTheDesignedBytes) {
    // Fields are little-endian; four-character codes are stored reversed ("MIB8" for '8BIM').
    const std::vector<uint8_t> expected = {
        0x01, 0x00,              // version 1
        0x00, 0x00, 0x00, 0x00,  // reserved
        0x0C, 0x00, 0x00, 0x00,  // 12 properties
        'M', 'I', 'B', '8', 'd', 'n', 'i', 'k', 0, 0, 0, 0, 4, 0, 0, 0,  // kind
        'T', 'K', 'F', 'e',                                              // eFKT
        'M', 'I', 'B', '8', 'e', 'm', 'a', 'n', 0, 0, 0, 0, 18, 0, 0, 0,  // name
        17, 'S', 'h', 'a', 'd', 'e', 'l', 'i', 'f', 't', ' ', 'P', 'l', 'u', 'g', '-', 'i', 'n', 0, 0,
        'M', 'I', 'B', '8', 'g', 't', 'a', 'c', 0, 0, 0, 0, 9, 0, 0, 0,  // catg
        8, 'K', 'e', 's', 't', 'r', 'o', 'v', 'a', 0, 0, 0,
        'M', 'I', 'B', '8', '4', '6', '6', '8', 0, 0, 0, 0, 15, 0, 0, 0,  // 8664
        'E', 'n', 't', 'r', 'y', 'P', 'o', 'i', 'n', 't', 'F', 'u', 'n', 'c', 0, 0,
        'M', 'I', 'B', '8', 'R', 'V', 'P', 'e', 0, 0, 0, 0, 4, 0, 0, 0,  // ePVR 2.0
        2, 0, 0, 0,
        'M', 'I', 'B', '8', 'R', 'V', 'S', 'e', 0, 0, 0, 0, 4, 0, 0, 0,  // eSVR 13.27
        13, 0, 27, 0,
        'M', 'I', 'B', '8', 'R', 'E', 'V', 'e', 0, 0, 0, 0, 4, 0, 0, 0,  // eVER 0x00080001
        0x01, 0x00, 0x08, 0x00,
        'M', 'I', 'B', '8', 'F', 'N', 'I', 'e', 0, 0, 0, 0, 2, 0, 0, 0,  // eINF 0, padded
        0, 0, 0, 0,
        'M', 'I', 'B', '8', 'O', 'L', 'G', 'e', 0, 0, 0, 0, 4, 0, 0, 0,  // eGLO 0x00400440
        0x40, 0x04, 0x40, 0x00,
        'M', 'I', 'B', '8', '2', 'L', 'G', 'e', 0, 0, 0, 0, 4, 0, 0, 0,  // eGL2 0x00009440
        0x40, 0x94, 0x00, 0x00,
        'M', 'I', 'B', '8', 'A', 'N', 'M', 'e', 0, 0, 0, 0, 18, 0, 0, 0,  // eMNA
        17, 'S', 'h', 'a', 'd', 'e', 'l', 'i', 'f', 't', ' ', 'P', 'l', 'u', 'g', '-', 'i', 'n', 0, 0,
        'M', 'I', 'B', '8', 'L', 'F', 'e', 'a', 0, 0, 0, 0, 4, 0, 0, 0,  // aeFL 8
        8, 0, 0, 0,
    };
    // The resource is looked up by type PIPL and number 16000. An empty optional means it was not
    // found, and the ASSERT stops the test before the dereference below.
    const auto resource = platform::readLibraryResource(plugInFile(), "PIPL", 16000);
    ASSERT_TRUE(resource.has_value());
    // Comparing whole vectors also compares their lengths, so a missing or extra trailing byte
    // fails.
    EXPECT_EQ(*resource, expected);
}

TEST(EffectDescription, TheHostFindsTheEntryPointItNames) {
    HostedPlugIn plugIn({}, false);
    const auto& properties = plugIn.host.description();
    // This count must agree with the property count declared in the raw bytes.
    ASSERT_EQ(properties.size(), 12u);
    EXPECT_EQ(properties[0].key, host::fourCharCode("kind"));
    EXPECT_EQ(entryPointName(properties), "EntryPointFunc");
}

TEST(EffectDescription, DamagedDescriptionsAreRefused) {
    // A version-1 header that declares no properties. It parses, but entryPointName must then
    // throw because no property names an entry point.
    const std::vector<uint8_t> withoutEntryPoint = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> cases[] = {
        {},                                   // nothing
        {2, 0, 0, 0, 0, 0, 0, 0, 0, 0},       // unknown version
        {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'M'},  // a property cut short
    };
    // The byte count (0, 10 or 11) is streamed so that a failing case can be identified.
    for (const auto& bytes : cases) EXPECT_THROW(readEffectDescription(bytes), HostFailure) << bytes.size();
    // Kept separate because readEffectDescription must succeed here; only the entry point lookup
    // throws.
    EXPECT_THROW(entryPointName(readEffectDescription(withoutEntryPoint)), HostFailure);
}

}  // namespace
}  // namespace hosttest
