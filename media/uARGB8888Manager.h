// The picture cache: pictures decoded from ".bmp", ".jpg", ".png" or ".argb" items, shared by
// name among the animations that embed them. An item with any other extension gives an empty
// picture; one that cannot be decoded gives nothing.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "media/ARGB8888Lib.h"
#include "media/uCache.h"

class TARGB8888Manager : public TCache<TARGB8888> {
public:
    using TCache::TCache;
    TCacheHandle<TARGB8888> GetImage(TStream& stream, int32_t size, const std::string& name) {
        return Acquire(stream, size, name);
    }
    // Where a JPEG the decoder refuses is told of: the main window's message forms while it lives.
    TDialogHost Notices;
    // Decodes the pictures of one load together, on several cores when there are several, for the
    // GetImage calls that follow in their order: each of those takes its picture decoded already
    // (with its serial, its notice or its error at that call, as if it decoded there). Names the
    // cache holds already, names without a picture extension and repeated names are left out.
    // Gives the names prepared; Unprepare drops whatever of them no GetImage took.
    using TPrepareItem = std::pair<std::string, std::span<const uint8_t>>;  // name, the file's bytes
    std::vector<std::string> Prepare(const std::vector<TPrepareItem>& items);
    void Unprepare(const std::vector<std::string>& keys);
    // Threads a Prepare decodes on, the calling one included: 0 for the machine's cores (at most
    // 4); 1 prepares nothing, and every picture is decoded where GetImage asks for it.
    int32_t DecodeThreads = 0;

    // Loads of memory pictures so far: each load is cached under a name with the next number, so
    // that no picture of an earlier load is taken for it.
    uint32_t MemoryLoads = 0;

protected:
    std::unique_ptr<TARGB8888> LoadData(TStream& stream, int32_t size, const std::string& name) override;
    int64_t DataSize(const TARGB8888& picture) const override;

private:
    std::map<std::string, TDecodedPicture> Prepared;  // by lower-cased name
};
