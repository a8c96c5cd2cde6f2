/*
 * Converts between bytes and text: hex strings with the low nibble first, a position-weighted byte
 * sum, a four-byte key, TRUE/FALSE words, and integers in decimal or with a hex prefix. The
 * functions keep no state and can be called in any order. HexString only picks one of the two hex
 * directions.
 */
#include "foundation/TextValues.h"

#include <cstring>

namespace TextValues {

std::string StrToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string r;
    r.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        // kDigits is indexed only by 4-bit values, so 0 to 15 stays inside the table. The byte
        // 0x5C gives 'C' and then '5'.
        r += kDigits[b & 0x0F];  // low nibble first
        r += kDigits[b >> 4];
    }
    return r;
}

namespace {
uint8_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    // Any other character reads as 0, so malformed text decodes without failing.
    return 0;
}
}  // namespace

std::string HexToStr(std::string_view text) {
    std::string r;
    r.reserve(text.size() / 2);
    // The test i + 1 < size stops before an unpaired last character. Each pair puts its first
    // digit in the low nibble, so "C5" gives 0x5C.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        r += static_cast<char>(HexDigit(text[i]) | (HexDigit(text[i + 1]) << 4));
    return r;
}

std::string HexString(std::string_view text, bool decode) {
    return decode ? HexToStr(text) : StrToHex(text);
}

int32_t WeightedSum(std::string_view text) {
    uint32_t sum = 0;
    for (size_t i = 0; i < text.size(); ++i)
        sum += static_cast<uint32_t>(static_cast<uint8_t>(text[i])) * ((i + 1) & 255);
    return static_cast<int32_t>(sum);
}

bool TryStrToInt(std::string_view text, int bits, THexPrefix prefixes, int64_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (prefixes == THexPrefix::DollarOr0x && i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with no digits after it is rejected here.
    if (i >= text.size()) return false;
    // At 32 bits, hex allows up to 0xFFFFFFFF. Decimal allows up to 2147483647, or 2147483648
    // after a minus sign.
    const uint64_t allBits = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    // Decimal: up to 2^(bits-1) - 1, or 2^(bits-1) with a minus sign.
    const uint64_t limit = hex ? allBits : (uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint64_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<uint64_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<uint64_t>(c - 'A' + 10);
        else
            return false;
        const uint64_t base = hex ? 16 : 10;
        // The test comes before multiplying, so v never passes limit. For "2147483648" at 32 bits,
        // v is 214748364 when the 8 arrives, and (2147483647 - 8) / 10 is 214748363, so the call
        // fails.
        if (v > (limit - digit) / base) return false;
        v = v * base + digit;
    }
    if (negative) v = 0 - v;
    v &= allBits;
    // For "-2147483648" at 32 bits, v is 2^31 after the loop. Negation and the mask leave
    // 0x80000000, and bit 31 then spreads upward, giving -2147483648.
    if (bits < 64 && ((v >> (bits - 1)) & 1)) v |= ~allBits;  // sign-extended from `bits` bits
    value = static_cast<int64_t>(v);
    return true;
}

int32_t StrToKey4(std::string_view text) {
    uint32_t key = 0;
    for (size_t i = 0; i < text.size() && i < 4; ++i)
        key |= (static_cast<uint32_t>(text[i]) & 0x7F) << (8 * i);
    return static_cast<int32_t>(key);
}

bool StrToBoolDef(std::string_view text, bool def) {
    auto same = [](std::string_view a, std::string_view upper) {
        if (a.size() != upper.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char c = a[i];
            // Only a to z are upper-cased, so case is ignored just for ASCII letters.
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (c != upper[i]) return false;
        }
        return true;
    };
    if (same(text, "TRUE")) return true;
    if (same(text, "FALSE")) return false;
    return def;
}

int32_t StrLen(const char* s) {
    return s ? static_cast<int32_t>(std::strlen(s)) : 0;
}

}  // namespace TextValues
