/*
 * Converts text between UTF-8, UTF-16 and wide strings by way of single code points. UTF-8 is
 * decoded strictly, and UTF-16 surrogate pairs are joined or split. Malformed UTF-8 or an unpaired
 * UTF-16 surrogate empties the whole result, while a bad wide character becomes U+FFFD.
 */
#include "platform/Text.h"

#include <iostream>

namespace platform {

namespace {

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Encodes one code point in 1 to 4 bytes, chosen by its size; e.g. U+00E9 gives 0xC0|0x03 = 0xC3,
// then 0x80|0x29 = 0xA9.
void appendUtf8(std::string& utf8, char32_t c) {
    if (c < 0x80) {
        utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (c >> 18));
        utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point starting at text[i], advancing i; false for malformed UTF-8.
bool decodeUtf8(const std::string& text, size_t& i, char32_t& c) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length: 110xxxxx two, 1110xxxx three, 11110xxx four; a
    // continuation byte, or 0xF8 and above, gives 0.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return false;
        c = (c << 6) | (next & 0x3F);
    }
    // Rejects overlong forms, such as C0 80 decoding to 0, which is below 0x80. It also rejects
    // values past U+10FFFF and encoded surrogates.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || isSurrogate(c)) return false;
    i += length;
    return true;
}

}  // namespace

std::u16string utf8ToUtf16(const std::string& text) {
    std::u16string utf16;
    for (size_t i = 0; i < text.size();) {
        char32_t c = 0;
        if (!decodeUtf8(text, i, c)) return {};
        if (c < 0x10000) {
            utf16 += static_cast<char16_t>(c);
        } else {
            // U+1F600 minus 0x10000 is 0xF600, so the pair is 0xD800+0x3D = 0xD83D and
            // 0xDC00+0x200 = 0xDE00.
            utf16 += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            utf16 += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return utf16;
}

std::string utf16ToUtf8(const std::u16string& text) {
    std::string utf8;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Only a high surrogate directly followed by a low one joins into a code point; any other
        // surrogate fails the whole conversion.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (isSurrogate(c))
            return {};
        appendUtf8(utf8, c);
    }
    return utf8;
}

std::string toUtf8(const std::wstring& text) {
    std::string utf8;
    for (wchar_t wide : text) {
        const auto c = static_cast<char32_t>(wide);
        // Out-of-range and surrogate values are replaced, not rejected, so the output is always
        // valid UTF-8.
        appendUtf8(utf8, c > 0x10FFFF || isSurrogate(c) ? U'\uFFFD' : c);
    }
    return utf8;
}

// Standard output is byte-oriented here, so wide text goes out as UTF-8.
void writeWideLine(const std::wstring& text) { std::cout << toUtf8(text) << std::endl; }

}  // namespace platform
