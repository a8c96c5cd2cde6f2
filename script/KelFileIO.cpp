/*
 * Keeps the lines of one text file read through the pack set, with the resolved name it came from,
 * and answers key lookups and line reads from them. Only the name is saved to a stream. Loading
 * reads the name back, clears the object and reads the file again through the packs.
 */
#include "script/KelFileIO.h"

#include "foundation/PackLib.h"
#include "foundation/StreamStrings.h"

TFileIOLib::TFileIOLib(const TPackSet& packs) : Packs(packs), LineList(std::make_unique<TStringList>()) {}

void TFileIOLib::Clear() {
    LineList->Clear();
    Name.clear();
}

bool TFileIOLib::LoadFile(std::string_view name) {
    const std::string resolved = Packs.ResolveFileName(name);
    if (resolved.empty()) return false;
    const std::unique_ptr<TMemoryStream> stream = Packs.LoadFile(resolved);
    // A failed resolve or read returns here, before anything changes, so the old lines and name
    // are kept.
    if (!stream) return false;
    stream->SetPosition(0);
    LineList->LoadFromStream(*stream);
    Name = resolved;
    return true;
}

std::string TFileIOLib::GetValue(std::string_view key) const {
    return LineList->Values(key);
}

std::string TFileIOLib::GetLine(int32_t index) const {
    if (index < 0 || index >= LineList->Count()) return std::string();
    return (*LineList)[index];
}

bool TFileIOLib::SaveToStream(TStream* stream) const {
    if (!stream) return false;
    StreamStrings::WriteStreamString(stream, Name);
    return true;
}

bool TFileIOLib::LoadFromStream(TStream* stream) {
    std::string name;
    if (!StreamStrings::ReadStreamString(stream, name)) return false;
    Clear();
    // A reload that fails is not reported: the object stays empty and the stream load still
    // returns true.
    if (!name.empty()) LoadFile(name);
    return true;
}
