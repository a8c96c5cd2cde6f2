// The line splitter of the configuration, layout and list texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/ClassLib.h"

namespace SplitString {

// Splits at a delimiter character (its first two bytes count) outside quotes and brackets, and at
// every CR LF. Quotes and brackets stay in the items; a delimiter as the last character adds an
// empty item; empty items are appended up to minimumCount. With stripBlanks spaces and tabs are
// dropped everywhere; with stopAtComment "//" ends the text.
std::unique_ptr<TStringList> SplitString(std::string_view delimiter, std::string_view text, bool stripBlanks,
                                         bool stopAtComment, int32_t minimumCount);

}  // namespace SplitString
