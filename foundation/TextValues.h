// Values written as text: integers in decimal or hexadecimal, booleans, bytes as hex digits, the
// name hashes of the tables, and the length of a C string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace TextValues {

std::string HexString(std::string_view text, bool decode);  // HexToStr or StrToHex
// Two upper-case hex digits per byte, low nibble first: 0x3A becomes "A3".
std::string StrToHex(std::string_view bytes);
// The reverse: a character that is no hex digit counts as 0, an odd last character is ignored.
std::string HexToStr(std::string_view text);
// Sum of byte i * (i and 255), i from 1, wrapping at 32 bits: the name hash of the tables.
int32_t WeightedSum(std::string_view text);
// The first up to four bytes, low 7 bits each, byte i in bits 8i .. 8i+6.
int32_t StrToKey4(std::string_view text);
// "TRUE" or "FALSE" in any case and with nothing around them; otherwise def.
bool StrToBoolDef(std::string_view text, bool def);
// What may start hexadecimal digits in a number: "$" alone (the configuration files), or "$" and
// "0x" / "0X" (script values and expressions).
enum class THexPrefix : uint8_t { Dollar, DollarOr0x };
// The engine's one reading of integers of 32 or 64 bits: leading spaces, an optional sign, then
// decimal digits within the signed range, or a hex prefix and hexadecimal digits that may use
// every bit (the top one becomes the sign: "$FFFFFFFF" is -1 at 32 bits). False, leaving value
// alone, when the whole text is not such a number.
bool TryStrToInt(std::string_view text, int bits, THexPrefix prefixes, int64_t& value);
int32_t StrLen(const char* s);  // bytes before the first 0; 0 for nullptr

}  // namespace TextValues
