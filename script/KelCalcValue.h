// The evaluator's typed value, shared by the evaluator, the variable tables and every handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/StreamStrings.h"

// The longest text a script may make. Save games and the system data keep every text with a 16-bit
// length, so a longer one could not come back whole from a save: every way of making or storing a
// text (joining, replacing, formatting, the results of the words, variable writes, list lines,
// variable names, message windows, back-log entries, search folders, replace rules) refuses one
// past it, with one message (KelCalculationLib::TextFits), and keeps what it held.
constexpr size_t kMaxTextSize = StreamStrings::kMaxStreamString;

// The statement running, as the refusals of too long texts see it: the word they name, and how
// many there have been, so that a word or an expression can tell that its failure was reported
// already and write nothing more. The interpreter keeps it; the evaluator and the variable tables
// reach it through a pointer.
struct TTextRefusals {
    std::string_view Word;  // as written without its backslash; empty between statements
    uint32_t Count = 0;     // only grows
};

enum class TCalcValueType : uint8_t { Integer = 0, String = 1, Object = 2, Token = 3, Error = 4 };

// A typed value. Both fields are carried by every value and neither follows the other by itself:
// each operation says which one it sets. The error value is (Error, 0, "").
struct TCalcValue {
    TCalcValueType Type = TCalcValueType::Error;
    int32_t Value = 0;  // 32-bit, all arithmetic wraps
    std::string Text;

    static TCalcValue ErrorValue() { return {}; }
    // (Integer, v, decimal text of v): an evaluated integer.
    static TCalcValue Int(int32_t v) { return {TCalcValueType::Integer, v, std::to_string(v)}; }
    // (String, 0, s).
    static TCalcValue Str(std::string s) { return {TCalcValueType::String, 0, std::move(s)}; }
    // Both fields as given: (Integer, v, text) and (String, v, text).
    static TCalcValue Integer(int32_t v, std::string text = {}) {
        return {TCalcValueType::Integer, v, std::move(text)};
    }
    static TCalcValue String(std::string text, int32_t v = 0) { return {TCalcValueType::String, v, std::move(text)}; }
    // (Object, 0, name).
    static TCalcValue Object(std::string name) { return {TCalcValueType::Object, 0, std::move(name)}; }
    bool IsError() const { return Type == TCalcValueType::Error; }
    bool operator==(const TCalcValue&) const = default;
};
