/*
 * Replaces characters a reader could not see with visible escapes, for plain text and for JSON.
 * Both public functions walk the string with decode, which reads one UTF-8 sequence at a time, and
 * ask invisible about the code point. They differ in the escape they write and in malformed bytes,
 * which printable escapes and escapeInvisibleInJson copies.
 */
#include "printable_text.h"

#include <cstdint>
#include <cstdio>

namespace tls1 {
namespace tool {
namespace {

// Both ends belong to the range.
struct Range {
    std::uint32_t first;
    std::uint32_t last;
};

// Unicode's general category Cf (format characters), as of Unicode 15.
constexpr Range kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

// Controls below 0x20 and 0x7F are not covered; printable escapes those before it decodes.
bool invisible(std::uint32_t codePoint) {
    if (codePoint >= 0x80 && codePoint <= 0x9F) return true;  // C1 controls
    for (const Range& range : kFormatCharacters) {
        if (codePoint >= range.first && codePoint <= range.last) return true;
    }
    return false;
}

// The code point of the UTF-8 sequence at text[at] and its length; length 0 when the bytes there
// are no well-formed sequence (overlong, a surrogate, past U+10FFFF, cut short).
struct Decoded {
    std::uint32_t codePoint = 0;
    std::size_t length = 0;
};

// Needs at < text.size(). The lead byte gives the length and the top bits, and each following byte
// adds six: E2 80 8B starts with 2, becomes 0x80, then 0x200B.
Decoded decode(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    // The least value that needs this length. C0 AF decodes to 0x2F, below 0x80, and is refused as
    // overlong.
    std::uint32_t smallest = 0;
    if (lead < 0x80) return {lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return {};
    }
    // Checked before the loop, which would otherwise read past the end of a sequence cut short.
    if (at + length > text.size()) return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {};
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return {};
    }
    return {codePoint, length};
}

std::string formatted(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string printable(const std::string& text) {
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const auto value = static_cast<unsigned char>(text[at]);
        if (value < 0x20 || value == 0x7f) {
            shown += formatted("\\x%02x", value);
            ++at;
            continue;
        }
        const Decoded decoded = decode(text, at);
        if (decoded.length == 0) {
            // Only one byte is consumed, so the next gets its own chance: C3 41 is shown as
            // "\xc3A".
            shown += formatted("\\x%02x", value);
            ++at;
        } else if (invisible(decoded.codePoint)) {
            shown += formatted("\\u{%04X}", decoded.codePoint);
            at += decoded.length;
        } else {
            shown.append(text, at, decoded.length);
            at += decoded.length;
        }
    }
    return shown;
}

std::string escapeInvisibleInJson(const std::string& json) {
    std::string escaped;
    for (std::size_t at = 0; at < json.size();) {
        const Decoded decoded = decode(json, at);
        if (decoded.length == 0) {  // not expected from the serializer; kept as it is
            escaped += json[at++];
            continue;
        }
        // Quotes and escapes already in the JSON are visible ASCII and pass unchanged.
        if (!invisible(decoded.codePoint)) {
            escaped.append(json, at, decoded.length);
        } else if (decoded.codePoint < 0x10000) {
            escaped += formatted("\\u%04x", decoded.codePoint);
        } else {
            const std::uint32_t offset = decoded.codePoint - 0x10000;
            escaped += formatted("\\u%04x", 0xD800 + (offset >> 10));
            escaped += formatted("\\u%04x", 0xDC00 + (offset & 0x3FF));
        }
        at += decoded.length;
    }
    return escaped;
}

}  // namespace tool
}  // namespace tls1
