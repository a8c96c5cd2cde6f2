#include "media/uARGB8888Manager.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "foundation/FileNames.h"
#include "platform/ClassLib.h"

namespace {

// The bytes of files (PNG, JPEG: compressed) besides the largest picture from which several
// threads decode faster than one: starting a thread costs about as much as decoding 16 KiB.
constexpr size_t kParallelBytes = 32 * 1024;

}  // namespace

std::vector<std::string> TARGB8888Manager::Prepare(const std::vector<TPrepareItem>& items) {
    if (DecodeThreads == 1) return {};
    struct TJob {
        std::string Key, Ext;
        std::span<const uint8_t> Bytes;
        TDecodedPicture Result;
    };
    std::vector<TJob> jobs;
    for (const auto& [name, bytes] : items) {
        std::string key = ClassLib::LowerAscii(name);
        std::string ext = FileNames::ExtensionOf(key);
        const bool cached = std::any_of(List().begin(), List().end(), [&](const auto& e) { return e->Key == key; });
        const bool twice = Prepared.contains(key) ||
                           std::any_of(jobs.begin(), jobs.end(), [&](const TJob& j) { return j.Key == key; });
        if (FileNames::IsOneOf(ext, FileNames::kPictureExtensionsWithArgb) && !cached && !twice)
            jobs.push_back({std::move(key), std::move(ext), bytes, {}});
    }
    // Another thread pays for itself only when the pictures besides the largest take a while to
    // decode: otherwise each is decoded where GetImage asks, as if nothing had been prepared.
    size_t all = 0, largest = 0;
    for (const TJob& j : jobs) {
        all += j.Bytes.size();
        largest = std::max(largest, j.Bytes.size());
    }
    if (jobs.size() < 2 || all - largest < kParallelBytes) return {};
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t wanted = DecodeThreads > 0 ? static_cast<size_t>(DecodeThreads) : std::min<size_t>(cores, 4);
    const size_t threads = std::min(wanted, jobs.size());
    // Each thread takes the next job not yet taken; a job writes only its own result.
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            TJob& j = jobs[i];
            j.Result = ARGB8888Lib::DecodePicture(j.Bytes.data(), j.Bytes.size(), j.Ext);
        }
    };
    {
        std::vector<std::jthread> helpers;
        try {
            for (size_t t = 1; t < threads; ++t)
                helpers.emplace_back(work);
        } catch (const std::exception&) {
            // No thread to be had: the jobs left are this thread's.
        }
        work();
    }  // the helpers are joined here
    std::vector<std::string> keys;
    for (TJob& j : jobs) {
        keys.push_back(j.Key);
        Prepared.emplace(std::move(j.Key), std::move(j.Result));
    }
    return keys;
}

void TARGB8888Manager::Unprepare(const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        Prepared.erase(key);
}

std::unique_ptr<TARGB8888> TARGB8888Manager::LoadData(TStream& stream, int32_t size, const std::string& name) {
    const int64_t start = stream.Position();
    auto picture = std::make_unique<TARGB8888>();
    try {
        // The cache hands in the lower-cased key, so the comparison can be exact.
        const std::string ext = FileNames::ExtensionOf(name);
        if (auto prepared = Prepared.find(name); prepared != Prepared.end()) {
            TDecodedPicture decoded = std::move(prepared->second);
            Prepared.erase(prepared);
            stream.SetPosition(stream.Size());  // where reading the picture would leave it
            picture->TakePicture(std::move(decoded), ext, Notices);
        } else if (FileNames::IsOneOf(ext, FileNames::kPictureExtensionsWithArgb)) {
            picture->LoadFromStream(&stream, ext, Notices);
        }
        if (size != 0) stream.SetPosition(start + size);
    } catch (const std::exception&) {
        if (size != 0) stream.SetPosition(start + size);
        return nullptr;
    }
    return picture;
}

int64_t TARGB8888Manager::DataSize(const TARGB8888& picture) const {
    return int64_t{picture.Width()} * picture.Height() * 4;
}
