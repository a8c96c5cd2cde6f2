/*
 * Keeps key/value pairs in a fixed row of slots searched linearly, comparing each slot's stored
 * weighted-sum hash before its string. Add overwrites the key's own slot, or else the round-robin
 * next slot; Remove and Clear reset slots to defaults.
 */
#include "foundation/uStringCache.h"

#include "foundation/TextValues.h"

// A count of zero or less still makes one slot, so the modulo in Add never divides by zero.
TStringCache::TStringCache(int32_t slotCount) : Slots(static_cast<size_t>(slotCount > 0 ? slotCount : 1)) {}

int32_t TStringCache::IndexOf(std::string_view key) const {
    if (key.empty()) return -1;
    const int32_t hash = TextValues::WeightedSum(key);
    for (size_t i = 0; i < Slots.size(); ++i)
        if (Slots[i].Hash == hash && Slots[i].Key == key) return static_cast<int32_t>(i);
    return -1;
}

void TStringCache::Add(std::string_view key, int32_t value) {
    int32_t i = IndexOf(key);
    if (i < 0) {
        i = NextSlot;
        // With three slots, NextSlot goes 0, 1, 2 and back to 0, evicting the oldest added key.
        NextSlot = (NextSlot + 1) % SlotCount();
    }
    TSlot& s = Slots[static_cast<size_t>(i)];
    s.Value = value;
    s.Key.assign(key);
    s.Hash = TextValues::WeightedSum(key);
}

int32_t TStringCache::Get(std::string_view key, int32_t def) const {
    const int32_t i = IndexOf(key);
    return i < 0 ? def : Slots[static_cast<size_t>(i)].Value;
}

void TStringCache::Remove(std::string_view key) {
    const int32_t i = IndexOf(key);
    if (i >= 0) Slots[static_cast<size_t>(i)] = TSlot();
}

void TStringCache::Clear() {
    for (auto& s : Slots)
        s = TSlot();
}
