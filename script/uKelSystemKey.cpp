/*
 * Keeps key bindings, at most one per key code, each carrying four strings. Unless locked, it
 * reports the first binding whose key the input reports as pressed. Bindings are saved to and
 * loaded from a stream. Loading reads the whole record before replacing anything, so a failed load
 * leaves the bindings as they were.
 */
#include "script/uKelSystemKey.h"

#include "foundation/StreamStrings.h"
#include "platform/LittleEndian.h"

namespace {

// The key code and the four lengths of the strings.
constexpr uint64_t kMinBindingBytes = 4 + 4 * 2;

}  // namespace

TKelSystemKey::TKelSystemKey(TInput* input) : Input(input) {}

void TKelSystemKey::Add(TKeyCode keyCode, std::string_view actionName, std::string_view fourthText,
                        std::string_view numberText, std::string_view label) {
    // A second binding for the same key code is ignored, and the first one stays.
    if (IndexOfKey(keyCode) >= 0) return;
    auto data = std::make_unique<TSystemKeyData>();
    data->KeyCode = keyCode;
    data->ActionName = actionName;
    data->Label = label;
    data->NumberText = numberText;
    data->FourthText = fourthText;
    Keys.push_back(std::move(data));
}

void TKelSystemKey::Remove(TKeyCode keyCode) {
    // An unbound key gives -1, which Delete ignores.
    Delete(IndexOfKey(keyCode));
}

void TKelSystemKey::Delete(int32_t index) {
    if (index < 0 || index >= Count()) return;
    Keys.erase(Keys.begin() + index);
}

void TKelSystemKey::Clear() {
    Keys.clear();
    Lock = 0;
}

TSystemKeyData* TKelSystemKey::Items(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return Keys[static_cast<size_t>(index)].get();
}

int32_t TKelSystemKey::IndexOfKey(TKeyCode keyCode) const {
    for (size_t i = 0; i < Keys.size(); ++i)
        if (Keys[i]->KeyCode == keyCode) return static_cast<int32_t>(i);
    return -1;
}

TSystemKeyData* TKelSystemKey::GetPressed() const {
    // A nonzero lock, or no input, reports no key. Otherwise the earliest binding in the list
    // wins.
    if (Lock != 0 || !Input) return nullptr;
    for (const auto& key : Keys)
        if (Input->Check(key->KeyCode)) return key.get();
    return nullptr;
}

bool TKelSystemKey::SaveToStream(TStream* stream) const {
    if (!stream) return false;
    stream->WriteBuffer(&Lock, 1);
    LittleEndian::Write32(*stream, static_cast<uint32_t>(Keys.size()));
    for (const auto& key : Keys) {
        LittleEndian::Write32(*stream, static_cast<uint32_t>(key->KeyCode));
        // The stream order is ActionName, Label, NumberText, FourthText, which differs from Add's
        // parameter order; the loader maps the fields back.
        StreamStrings::WriteStreamString(stream, key->ActionName);
        StreamStrings::WriteStreamString(stream, key->Label);
        StreamStrings::WriteStreamString(stream, key->NumberText);
        StreamStrings::WriteStreamString(stream, key->FourthText);
    }
    return true;
}

bool TKelSystemKey::LoadFromStream(TStream* stream) {
    if (!stream) return false;
    uint8_t lock = 0;
    uint32_t count = 0;
    if (stream->Read(&lock, 1) != 1 || !LittleEndian::Read32(*stream, count)) return false;
    // count is widened to 64 bits by kMinBindingBytes, so the product cannot overflow. For
    // example, 10 bindings need at least 120 bytes.
    if (count * kMinBindingBytes > static_cast<uint64_t>(stream->Remaining())) return false;
    std::vector<TSystemKeyData> read(count);
    for (TSystemKeyData& d : read) {
        uint32_t code = 0;
        if (!LittleEndian::Read32(*stream, code)) return false;
        d.KeyCode = static_cast<TKeyCode>(code);
        if (!StreamStrings::ReadStreamString(stream, d.ActionName) ||
            !StreamStrings::ReadStreamString(stream, d.Label) ||
            !StreamStrings::ReadStreamString(stream, d.NumberText) ||
            !StreamStrings::ReadStreamString(stream, d.FourthText))
            return false;
    }
    // Bindings are re-added through Add, so repeated key codes in a record collapse to the first.
    Clear();
    Lock = lock;
    for (const TSystemKeyData& d : read)
        Add(d.KeyCode, d.ActionName, d.FourthText, d.NumberText, d.Label);
    return true;
}
