#pragma once
// The host's effect-description record (PiPL) as bytes, built at compile
// time: a 16-bit version, a 32-bit reserved word, a 32-bit property count,
// then the properties, each vendor, key, id, data length and data padded with
// zeros to a multiple of four bytes. Everything is little-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/EffectHost.h"

namespace shadelift::pipl {

// Little-endian bytes of bounded size.
template <size_t Capacity>
struct ByteWriter {
    std::array<uint8_t, Capacity> bytes{};
    size_t size = 0;

    constexpr ByteWriter& byte(uint8_t value) {
        bytes[size++] = value;  // past the capacity this is no constant expression: the build fails
        return *this;
    }
    constexpr ByteWriter& u16(uint16_t value) { return byte(value & 0xFF).byte(value >> 8); }
    constexpr ByteWriter& u32(uint32_t value) { return u16(value & 0xFFFF).u16(value >> 16); }
    constexpr ByteWriter& fourCharCode(std::string_view characters) { return u32(host::fourCharCode(characters)); }
    // One length byte, then the characters.
    constexpr ByteWriter& lengthPrefixed(std::string_view text) {
        byte(static_cast<uint8_t>(text.size()));
        for (char c : text) byte(static_cast<uint8_t>(c));
        return *this;
    }
    constexpr ByteWriter& zeroTerminated(std::string_view text) {
        for (char c : text) byte(static_cast<uint8_t>(c));
        return byte(0);
    }
};

using PropertyData = ByteWriter<64>;

struct Property {
    std::string_view key;
    PropertyData data;
};

constexpr uint32_t vendor = host::fourCharCode("8BIM");

constexpr size_t paddedLength(size_t length) { return (length + 3) / 4 * 4; }

template <size_t Count>
constexpr size_t encodedSize(const std::array<Property, Count>& properties) {
    size_t size = 2 + 4 + 4;
    for (const Property& property : properties) size += 16 + paddedLength(property.data.size);
    return size;
}

template <size_t Size, size_t Count>
constexpr std::array<uint8_t, Size> encode(const std::array<Property, Count>& properties) {
    ByteWriter<Size> out;
    out.u16(1).u32(0).u32(Count);
    for (const Property& property : properties) {
        out.u32(vendor).fourCharCode(property.key).u32(0).u32(static_cast<uint32_t>(property.data.size));
        for (size_t i = 0; i < paddedLength(property.data.size); ++i) out.byte(property.data.bytes[i]);
    }
    return out.bytes;
}

}  // namespace shadelift::pipl
