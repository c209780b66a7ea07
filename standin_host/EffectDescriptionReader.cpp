/*
 * Parses a plug-in's effect description and finds its 64-bit entry-point name. The record is a
 * 16-bit version, which must be 1, then 4 skipped bytes, then a 32-bit property count. Each
 * property is a vendor, a key, an id and a length, all 32-bit, followed by that many data bytes
 * and padding up to a multiple of 4. Every read goes through Cursor, so a record that ends early
 * throws HostFailure instead of reading past the end.
 */
#include "EffectDescriptionReader.h"

#include <algorithm>

#include "HostFailure.h"
#include "platform/EffectHost.h"

namespace standin {

namespace {

// Little-endian fields read with bounds checks.
class Cursor {
public:
    explicit Cursor(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    uint32_t u16() { return static_cast<uint32_t>(take(2)); }
    uint32_t u32() { return static_cast<uint32_t>(take(4)); }
    std::vector<uint8_t> bytes(size_t count) {
        need(count);
        std::vector<uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(position_),
                                 bytes_.begin() + static_cast<std::ptrdiff_t>(position_ + count));
        position_ += count;
        return out;
    }
    void skip(size_t count) {
        need(count);
        position_ += count;
    }

private:
    // position_ never passes the end, so the subtraction cannot wrap. Comparing against what
    // remains also avoids the overflow that position_ + count could hit.
    void need(size_t count) const {
        if (bytes_.size() - position_ < count) throw HostFailure("damaged effect description: it ends too early");
    }
    uint64_t take(size_t count) {
        need(count);
        uint64_t value = 0;
        // Byte i is shifted by 8 * i, which makes the value little-endian: bytes 01 02 give
        // 0x0201.
        for (size_t i = 0; i < count; ++i) value |= static_cast<uint64_t>(bytes_[position_ + i]) << (8 * i);
        position_ += count;
        return value;
    }
    const std::vector<uint8_t>& bytes_;
    size_t position_ = 0;
};

}  // namespace

std::vector<PiplProperty> readEffectDescription(const std::vector<uint8_t>& bytes) {
    Cursor cursor(bytes);
    const uint32_t version = cursor.u16();
    if (version != 1) throw HostFailure("unknown effect description version " + std::to_string(version));
    cursor.skip(4);
    const uint32_t count = cursor.u32();
    std::vector<PiplProperty> properties;
    for (uint32_t i = 0; i < count; ++i) {
        // The initialisers of a braced list run left to right, so vendor, key and id are read in
        // the order they are stored.
        PiplProperty property{cursor.u32(), cursor.u32(), cursor.u32(), {}};
        const uint32_t length = cursor.u32();
        property.data = cursor.bytes(length);
        // The padding brings each property to a multiple of 4. A length of 5 skips (4 - 1) % 4 = 3
        // bytes; a length of 8 skips (4 - 0) % 4 = 0.
        cursor.skip((4 - length % 4) % 4);
        properties.push_back(std::move(property));
    }
    return properties;
}

std::string entryPointName(const std::vector<PiplProperty>& properties) {
    const auto entry = std::find_if(properties.begin(), properties.end(), [](const PiplProperty& property) {
        return property.key == host::fourCharCode("8664");
    });
    if (entry == properties.end()) throw HostFailure("the effect description names no 64-bit entry point");
    // The name ends at the first zero byte, and any bytes after it are ignored. Data with no zero
    // byte is refused rather than read to the end.
    const auto end = std::find(entry->data.begin(), entry->data.end(), uint8_t{0});
    if (end == entry->data.end()) throw HostFailure("the effect description's entry-point name is not terminated");
    return std::string(entry->data.begin(), end);
}

}  // namespace standin
