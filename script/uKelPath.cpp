/*
 * Implements the case-insensitive list of unique strings with its stream record, the search-folder
 * list built on it, and the path helpers. Both load methods read the whole record into a scratch
 * list and only then replace the items, so a failed read leaves the list unchanged. Resolve tries
 * the name as given, then each folder in order through the exists event.
 */
#include "script/uKelPath.h"

#include <algorithm>
#include <iterator>

#include "foundation/PackLib.h"
#include "foundation/ShiftJis.h"
#include "foundation/StreamStrings.h"
#include "platform/LittleEndian.h"
#include "script/KelSaveData.h"

namespace uKelPath {

bool EndsWithBackslash(std::string_view text) {
    size_t i = 0;
    bool last = false;
    while (i < text.size()) {
        const auto b = static_cast<uint8_t>(text[i]);
        // A lead byte together with its trail byte is consumed as one character, so a 0x5C trail
        // byte never counts as a backslash. A lead byte at the very end is treated as a single
        // byte.
        if (ShiftJis::IsSJISLeadByte(b) && i + 1 < text.size()) {
            last = false;
            i += 2;
        } else {
            last = b == '\\';
            ++i;
        }
    }
    return last;
}

bool PackFileExists(const TPackSet& packs, const std::string& name) {
    // An empty resolved name means the pack set found nothing.
    return !packs.ResolveFileName(name).empty();
}

bool FolderStaysInGame(std::string_view folder) {
    return !PackLib::IsVirtualName(folder) && KelSaveData::StaysInFolder(folder);
}

}  // namespace uKelPath

// ---- TKelStringList ----

TKelStringList::TKelStringList() : List(std::make_unique<TStringList>()) {}

void TKelStringList::Clear() {
    List->Clear();
}

void TKelStringList::Add(std::string_view text) {
    // Because of the IndexOf test, a repeated text is silently ignored.
    if (IndexOf(text) < 0) List->Add(std::string(text));
}

void TKelStringList::Remove(std::string_view text) {
    const int32_t i = IndexOf(text);
    if (i >= 0) List->Delete(i);
}

bool TKelStringList::SaveToStream(TStream* stream) {
    if (!stream) return false;
    LittleEndian::Write32(*stream, static_cast<uint32_t>(List->Count()));
    for (const std::string& s : List->Items)
        StreamStrings::WriteStreamString(stream, s);
    return true;
}

bool TKelStringList::ReadStrings(TStream* stream, TStringList& out) {
    if (!stream) return false;
    uint32_t count = 0;
    if (!LittleEndian::Read32(*stream, count)) return false;
    // Every string takes at least its 2-byte length.
    if (static_cast<uint64_t>(count) * 2 > static_cast<uint64_t>(stream->Remaining())) return false;
    out.Items.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::string s;
        // On failure, out may be partly filled, but the callers discard it.
        if (!StreamStrings::ReadStreamString(stream, s)) return false;
        out.Items.push_back(std::move(s));
    }
    return true;
}

bool TKelStringList::LoadFromStream(TStream* stream) {
    TStringList read;
    if (!ReadStrings(stream, read)) return false;
    // Clear runs only after a complete read.
    Clear();
    List->Items = std::move(read.Items);
    return true;
}

// ---- TKelPath ----

void TKelPath::Clear() {
    TKelStringList::Clear();
    Lock = 0;
}

void TKelPath::Add(std::string_view folder) {
    std::string f(folder);
    // The backslash is appended before the duplicate test, so "a" and "a\" are the same folder.
    if (!uKelPath::EndsWithBackslash(f)) f += '\\';
    TKelStringList::Add(f);
}

bool TKelPath::SaveToStream(TStream* stream) {
    if (!TKelStringList::SaveToStream(stream)) return false;
    // The lock byte follows the strings.
    stream->WriteBuffer(&Lock, 1);
    return true;
}

bool TKelPath::LoadFromStream(TStream* stream) {
    TStringList read;
    if (!ReadStrings(stream, read)) return false;
    uint8_t lock = 0;
    // A missing lock byte fails the whole load.
    if (stream->Read(&lock, 1) != 1) return false;
    // Stored folders are taken as they are, without passing through Add, so no backslash is
    // appended here.
    List->Items = std::move(read.Items);
    Lock = lock;
    return true;
}

bool TKelPath::Resolve(std::string_view name, bool notify, std::string& found) const {
    found.clear();
    if (!OnFileExists) return false;
    std::string hit;
    std::string candidate(name);
    if (OnFileExists(candidate)) {
        hit = std::move(candidate);
    } else {
        for (const std::string& folder : List->Items) {
            candidate = folder;
            // This is plain concatenation, which relies on the folder's trailing backslash.
            candidate += name;
            if (OnFileExists(candidate)) {
                hit = std::move(candidate);
                break;
            }
        }
    }
    if (hit.empty()) return false;
    // The found event fires only for a hit, and only when notify is set.
    if (notify && OnFileFound) OnFileFound(hit);
    found = std::move(hit);
    return true;
}

std::vector<std::string> TKelPath::DropFoldersOutsideGame() {
    std::vector<std::string> dropped;
    std::vector<std::string>& folders = List->Items;
    const auto outside = [](const std::string& folder) { return !uKelPath::FolderStaysInGame(folder); };
    // The copy and the erase use the same test, so both lists keep their original order.
    std::copy_if(folders.begin(), folders.end(), std::back_inserter(dropped), outside);
    std::erase_if(folders, outside);
    return dropped;
}
