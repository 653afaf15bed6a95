/*
 * Both functions work through the text one code point at a time and keep no state between calls.
 * Malformed input costs a replacement character instead of raising an error, so valid text
 * survives a round trip, while text that needed a replacement does not come back as it was.
 */
#pragma once

// Conversions between the layout model's wide file names and UTF-8 bytes,
// without a locale: wchar_t holds one code point (UTF-32) on our platform.
// Anything that is not a valid code point becomes U+FFFD.

#include <string>

inline std::string WideToUtf8(const std::wstring &text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        // The unsigned cast turns a negative wchar_t into a huge value, which the upper limit
        // below then catches.
        auto c = static_cast<char32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two-byte example: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

inline std::wstring Utf8ToWide(const std::string &text)
{
    std::wstring out;
    out.reserve(text.size());
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char b = s[i];
        // The value 4 marks a byte that cannot start a sequence: a stray continuation byte, or F8
        // and above.
        size_t extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 4;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // The length test keeps the look-ahead inside the text, so a sequence cut off at the end
        // is invalid.
        bool valid = extra < 4 && i + extra < n;
        for (size_t k = 1; valid && k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (s[i + k] & 0x3F);
        }
        static const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // Testing valid first keeps the index below 4. The minimum rejects overlong forms: C0 80
        // decodes to 0, which is under 0x80.
        if (valid && (c < smallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        if (valid) {
            out += static_cast<wchar_t>(c);
            i += extra + 1;
        } else {
            out += static_cast<wchar_t>(0xFFFD);
            // Skipping one byte, not the whole claimed sequence, keeps a good character that
            // follows: E2 41 gives U+FFFD and then "A".
            i += 1;
        }
    }
    return out;
}
