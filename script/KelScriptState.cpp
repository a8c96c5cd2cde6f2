/*
 * Saves, loads and clears the interpreter's run state as nested stacks: a thread holds routines
 * (subroutine frames), each routine holds blocks, and each block records the file, label, line and
 * column it stands at. Every level writes its list first and its own fields after, so a stream
 * reads back in exactly the order it was written. A list's load clears it, adds all its items,
 * then reads them one by one. A push that PushReportsOverflow flags is written to the error log
 * when a log is linked, but the new item is still returned.
 */
#include "script/KelScriptState.h"

#include "foundation/ErrorLogLib.h"
#include "foundation/StreamStrings.h"
#include "platform/Encoding.h"
#include "platform/LittleEndian.h"

namespace {

using LittleEndian::Read32;
using LittleEndian::Read8;
using LittleEndian::Write32;
using LittleEndian::Write8;

}  // namespace

// ---- blocks ----

bool TScriptBlockBase::SaveToStream(TStream* stream) const {
    if (!stream) return false;
    StreamStrings::WriteStreamString(stream, FileName);
    Write8(*stream, static_cast<uint8_t>(Kind));
    StreamStrings::WriteStreamString(stream, LabelName);
    Write32(*stream, static_cast<uint32_t>(LineInLabel));
    Write32(*stream, static_cast<uint32_t>(Column));
    return true;
}

// Each field is read straight into its member, so a read that fails partway leaves the earlier
// members already overwritten; Kind alone is assigned only after its range check.
bool TScriptBlockBase::LoadFromStream(TStream* stream) {
    if (!stream) return false;
    uint8_t kind = 0;
    if (!StreamStrings::ReadStreamString(stream, FileName) || !Read8(*stream, kind) ||
        !StreamStrings::ReadStreamString(stream, LabelName) || !Read32(*stream, LineInLabel) ||
        !Read32(*stream, Column))
        return false;
    // No engine state has another kind; a record with one is damaged.
    if (kind > kLastBlockKind) return false;
    Kind = static_cast<TBlockKind>(kind);
    return true;
}

void TScriptBlockBase::Clear() {
    FileName.clear();
    Kind = TBlockKind::None;
    LabelName.clear();
    LineInLabel = 0;
    Column = 0;
}

bool TScriptBlock::SaveToStream(TStream* stream) const {
    if (!TScriptBlockBase::SaveToStream(stream)) return false;
    for (const auto& v : Values)
        StreamStrings::WriteStreamString(stream, v);
    return true;
}

// The value strings follow the base fields with no count before them, so saving and loading rely
// on Values having the same number of entries.
bool TScriptBlock::LoadFromStream(TStream* stream) {
    if (!TScriptBlockBase::LoadFromStream(stream)) return false;
    for (auto& v : Values)
        if (!StreamStrings::ReadStreamString(stream, v)) return false;
    return true;
}

void TScriptBlock::Clear() {
    TScriptBlockBase::Clear();
    for (auto& v : Values)
        v.clear();
}

// ---- lists ----

template <class TItem>
bool TScriptDataListInterface<TItem>::SaveToStream(TStream* stream) const {
    if (!stream) return false;
    Write32(*stream, static_cast<uint32_t>(Items.size()));
    for (const auto& item : Items)
        if (!item->SaveToStream(stream)) return false;
    return true;
}

template <class TItem>
bool TScriptDataListInterface<TItem>::LoadFromStream(TStream* stream) {
    // Clearing comes before the null check, so every failed load, even one without a stream,
    // leaves the list empty.
    Clear();
    if (!stream) return false;
    uint32_t count = 0;
    if (!Read32(*stream, count)) return false;
    // A count above the stack limit, or one whose items could not fit even at their smallest size
    // in the bytes that remain, is refused before anything is added, so a damaged count cannot
    // build a huge list.
    if (count > static_cast<uint32_t>(kScriptStackLimit) ||
        static_cast<int64_t>(count) * TItem::kMinStreamSize > stream->Remaining())
        return false;
    // Items are all added first and read afterwards; a read that fails leaves all count items in
    // place, the later ones still empty.
    for (uint32_t i = 0; i < count; ++i)
        Add();
    for (auto& item : Items)
        if (!item->LoadFromStream(stream)) return false;
    return true;
}

// These instantiations give the block and routine lists the template members defined in this file.
template class TScriptDataListInterface<TScriptBlock>;
template class TScriptDataListInterface<TScriptRoutine>;

// ---- routines ----

TScriptBlock* TScriptRoutine::Add() {
    TScriptBlock* b = TScriptDataListInterface<TScriptBlock>::Add();
    if (PushReportsOverflow() && Log) Log->ErrorLog("ブロックスタックが限界値を超えました。"_sj);
    return b;
}

// Keeps items 0 to n and pops the rest: with 5 blocks and n = 2, two are popped and three remain.
// An empty list or an n that names no item gives false and changes nothing.
bool TScriptRoutine::TruncateBlocks(int32_t n) {
    if (Items.empty() || n < 0 || n >= Count()) return false;
    while (Count() > n + 1)
        PopLast();
    return true;
}

// The search runs from the top, so the innermost open block of that kind is found.
int32_t TScriptRoutine::FindBlockOfKind(TBlockKind kind) const {
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (Items[static_cast<size_t>(i)]->Kind == kind) return i;
    return -1;
}

// A skipping block at any depth makes the whole routine skip, not only the top one.
bool TScriptRoutine::IsSkipping() const {
    for (const auto& b : Items)
        if (IsSkippingKind(b->Kind)) return true;
    return false;
}

void TScriptRoutine::ClearScopeNames() {
    for (auto& s : ScopeNames)
        s.clear();
}

void TScriptRoutine::Clear() {
    TScriptDataListInterface<TScriptBlock>::Clear();
    ClearScopeNames();
    WaitState = wsNone;
    WaitTime = WaitTime2 = 0;
    SoundChannel = 0;
    ClickLabel.clear();
    EventLabel.clear();
    EventArgument.clear();
}

bool TScriptRoutine::SaveToStream(TStream* stream) const {
    if (!TScriptDataListInterface<TScriptBlock>::SaveToStream(stream)) return false;
    for (const auto& s : ScopeNames)
        StreamStrings::WriteStreamString(stream, s);
    Write8(*stream, WaitState);
    Write32(*stream, static_cast<uint32_t>(WaitTime));
    Write32(*stream, static_cast<uint32_t>(WaitTime2));
    StreamStrings::WriteStreamString(stream, ClickLabel);
    Write32(*stream, static_cast<uint32_t>(SoundChannel));
    StreamStrings::WriteStreamString(stream, EventLabel);
    StreamStrings::WriteStreamString(stream, EventArgument);
    return true;
}

bool TScriptRoutine::LoadFromStream(TStream* stream) {
    if (!TScriptDataListInterface<TScriptBlock>::LoadFromStream(stream)) return false;
    for (auto& s : ScopeNames)
        if (!StreamStrings::ReadStreamString(stream, s)) return false;
    uint8_t state = 0;
    if (!Read8(*stream, state)) return false;
    WaitState = static_cast<TWaitState>(state);
    return Read32(*stream, WaitTime) && Read32(*stream, WaitTime2) &&
           StreamStrings::ReadStreamString(stream, ClickLabel) && Read32(*stream, SoundChannel) &&
           StreamStrings::ReadStreamString(stream, EventLabel) &&
           StreamStrings::ReadStreamString(stream, EventArgument);
}

// ---- thread ----

TScriptRoutine* TScriptThread::Add() {
    TScriptRoutine* r = TScriptDataListInterface<TScriptRoutine>::Add();
    // Every new routine gets the thread's log so that its own block overflows can be reported.
    r->Log = Log;
    if (PushReportsOverflow() && Log) Log->ErrorLog("サブルーチンスタックが限界値を超えました。"_sj);
    return r;
}

bool TScriptThread::TruncateRoutines(int32_t n) {
    if (Items.empty() || n < 0 || n >= Count()) return false;
    while (Count() > n + 1)
        PopLast();
    return true;
}

// A routine matches by its first block's label, compared ignoring ASCII case; the topmost match
// wins and routines with no blocks are passed over.
int32_t TScriptThread::FindRoutineByLabel(const std::string& label) const {
    for (int32_t i = Count() - 1; i >= 0; --i) {
        const TScriptRoutine& r = *Items[static_cast<size_t>(i)];
        if (r.Count() > 0 && ClassLib::SameTextAscii(r.Block(0)->LabelName, label)) return i;
    }
    return -1;
}
