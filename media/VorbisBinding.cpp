/*
 * Binds the decoder's exports to function pointers through a resolver and adapts the engine's
 * TStream to the decoder's four I/O callbacks. LoadDLL first asks the resolver to load the module
 * by its host path. It then fetches each name of kExportNames in order and casts each result back
 * to the field's own type. The callbacks are installed only after every export is found. The
 * linked resolver answers from a fixed table, so with it only a failing Load or a missing name can
 * stop the binding.
 */
#include "media/VorbisBinding.h"

#include <climits>
#include <cstring>

#include "platform/Encoding.h"
#include "platform/FileRoot.h"

namespace VorbisBinding {

// The order must match the sequence of BindExport calls in LoadDLL, which walks this array with
// one pointer. A name missing from the linked table below makes that load return false.
const char* const kExportNames[kExportCount] = {"wu_SetCPUType",        "wu_DetectCPU",
                                                "wu_ScaleOutput",       "wu_ov_info",
                                                "wu_ov_clear",          "wu_ov_open_callbacks",
                                                "wu_ov_test_callbacks", "wu_ov_test_open",
                                                "wu_ov_bitrate",        "wu_ov_bitrate_instant",
                                                "wu_ov_streams",        "wu_ov_serialnumber",
                                                "wu_ov_seekable",       "wu_ov_raw_total",
                                                "wu_ov_time_total",     "wu_ov_pcm_total",
                                                "wu_ov_raw_seek",       "wu_ov_pcm_seek",
                                                "wu_ov_pcm_seek_page",  "wu_ov_time_seek",
                                                "wu_ov_time_seek_page", "wu_ov_raw_seek_lap",
                                                "wu_ov_pcm_seek_lap",   "wu_ov_pcm_seek_page_lap",
                                                "wu_ov_time_seek_lap",  "wu_ov_time_seek_page_lap",
                                                "wu_ov_raw_tell",       "wu_ov_pcm_tell",
                                                "wu_ov_time_tell",      "wu_ov_comment",
                                                "wu_ov_read_float",     "wu_ov_read",
                                                "wu_ov_crosslap"};

namespace {

// The linked decoder has one code path for every processor: detection reports 0 and the other
// two tuning calls change nothing.
int32_t LinkedDetectCPU() {
    return 0;
}
void LinkedSetCPUType(int32_t) {}
void LinkedScaleOutput(int32_t) {}

// Every export is stored as the common TProc type and cast back to its real signature in
// BindExport. It is called only through that restored type.
template <typename F>
TProc AsProc(F f) {
    return reinterpret_cast<TProc>(f);
}

// This is a linear match by string over the 33 entries. An unknown name gives null, which
// BindExport turns into a failure.
TProc LinkedExport(std::string_view name) {
    static const struct {
        const char* Name;
        TProc Proc;
    } table[] = {
        {"wu_SetCPUType", AsProc(&LinkedSetCPUType)},
        {"wu_DetectCPU", AsProc(&LinkedDetectCPU)},
        {"wu_ScaleOutput", AsProc(&LinkedScaleOutput)},
        {"wu_ov_info", AsProc(&::ov_info)},
        {"wu_ov_clear", AsProc(&::ov_clear)},
        {"wu_ov_open_callbacks", AsProc(&::ov_open_callbacks)},
        {"wu_ov_test_callbacks", AsProc(&::ov_test_callbacks)},
        {"wu_ov_test_open", AsProc(&::ov_test_open)},
        {"wu_ov_bitrate", AsProc(&::ov_bitrate)},
        {"wu_ov_bitrate_instant", AsProc(&::ov_bitrate_instant)},
        {"wu_ov_streams", AsProc(&::ov_streams)},
        {"wu_ov_serialnumber", AsProc(&::ov_serialnumber)},
        {"wu_ov_seekable", AsProc(&::ov_seekable)},
        {"wu_ov_raw_total", AsProc(&::ov_raw_total)},
        {"wu_ov_time_total", AsProc(&::ov_time_total)},
        {"wu_ov_pcm_total", AsProc(&::ov_pcm_total)},
        {"wu_ov_raw_seek", AsProc(&::ov_raw_seek)},
        {"wu_ov_pcm_seek", AsProc(&::ov_pcm_seek)},
        {"wu_ov_pcm_seek_page", AsProc(&::ov_pcm_seek_page)},
        {"wu_ov_time_seek", AsProc(&::ov_time_seek)},
        {"wu_ov_time_seek_page", AsProc(&::ov_time_seek_page)},
        {"wu_ov_raw_seek_lap", AsProc(&::ov_raw_seek_lap)},
        {"wu_ov_pcm_seek_lap", AsProc(&::ov_pcm_seek_lap)},
        {"wu_ov_pcm_seek_page_lap", AsProc(&::ov_pcm_seek_page_lap)},
        {"wu_ov_time_seek_lap", AsProc(&::ov_time_seek_lap)},
        {"wu_ov_time_seek_page_lap", AsProc(&::ov_time_seek_page_lap)},
        {"wu_ov_raw_tell", AsProc(&::ov_raw_tell)},
        {"wu_ov_pcm_tell", AsProc(&::ov_pcm_tell)},
        {"wu_ov_time_tell", AsProc(&::ov_time_tell)},
        {"wu_ov_comment", AsProc(&::ov_comment)},
        {"wu_ov_read_float", AsProc(&::ov_read_float)},
        {"wu_ov_read", AsProc(&::ov_read)},
        {"wu_ov_crosslap", AsProc(&::ov_crosslap)},
    };
    for (const auto& e : table)
        if (name == e.Name) return e.Proc;
    return nullptr;
}

}  // namespace

// Load reports the full path itself as the module's name, so FileName becomes that path converted
// back with Encoding::Utf8ToSjis.
TResolver LinkedResolver() {
    TResolver r;
    r.Load = [](const std::string& fullPath, std::string& moduleFileName) {
        moduleFileName = fullPath;
        return true;
    };
    r.Export = &LinkedExport;
    return r;
}

// The callbacks run inside the decoder's C code: nothing may be thrown through it.

size_t VorbisRead(void* buffer, size_t size, size_t count, void* source) {
    // A zero element size, zero count or null source reads nothing. The decoder gets 0, just as at
    // the end of the data.
    if (size == 0 || count == 0 || !source) return 0;
    // This keeps size * count within int64: with size 4, any count above INT64_MAX / 4 returns 0
    // instead of wrapping.
    if (count > static_cast<size_t>(INT64_MAX) / size) return 0;
    try {
        const int64_t n = static_cast<TStream*>(source)->Read(buffer, static_cast<int64_t>(size * count));
        // A short read passes on the bytes actually read. A negative result from Read is reported
        // as 0.
        return n > 0 ? static_cast<size_t>(n) : 0;
    } catch (...) {
        return 0;
    }
}

int VorbisSeek(void* source, ogg_int64_t offset, int origin) {
    if (!source) return -1;
    TSeekOrigin o;
    switch (origin) {
        case SEEK_SET:
            o = TSeekOrigin::Beginning;
            break;
        case SEEK_CUR:
            o = TSeekOrigin::Current;
            break;
        case SEEK_END:
            o = TSeekOrigin::End;
            break;
        // An unknown origin is refused before the stream is touched.
        default:
            return -1;
    }
    try {
        const int64_t pos = static_cast<TStream*>(source)->Seek(offset, o);
        // The decoder treats -1 as the only failure; any other value is the new position.
        return pos < 0 ? -1 : static_cast<int>(pos > INT_MAX ? INT_MAX : pos);
    } catch (...) {
        return -1;
    }
}

int VorbisClose(void* source) {
    // Wrapping the source in unique_ptr deletes the TStream here, which is how the decoder frees
    // the stream it owns. A null source deletes nothing.
    std::unique_ptr<TStream> owned(static_cast<TStream*>(source));
    return 0;
}

long VorbisTell(void* source) {
    if (!source) return -1;
    try {
        // Position is cast to long, and a thrown error becomes -1.
        return static_cast<long>(static_cast<TStream*>(source)->Position());
    } catch (...) {
        return -1;
    }
}

}  // namespace VorbisBinding

// The resolver is kept for LoadDLL. No module is touched until LoadDLL is called.
TVorbisFileDLL::TVorbisFileDLL(bool detectCPU, VorbisBinding::TResolver resolver)
    : DetectCPU(detectCPU), Resolver(std::move(resolver)) {}

namespace {

template <typename T>
void BindExport(const VorbisBinding::TResolver& resolver, const char* name, T& field) {
    // A resolver without an Export function counts as missing every name.
    VorbisBinding::TProc proc = resolver.Export ? resolver.Export(name) : nullptr;
    // The runtime_error thrown here is caught in LoadDLL and turned into a false result.
    if (!proc) throw std::runtime_error("関数("_sj + name + ")の所得に失敗しました"_sj);
    field = reinterpret_cast<T>(proc);
}

}  // namespace

bool TVorbisFileDLL::LoadDLL(const TFileRoot& root, const std::string& path) {
    // Bound is cleared first, so a failed reload leaves the binding unusable even if an earlier
    // load succeeded.
    Bound = false;
    std::string full;
    try {
        // If the path cannot be expanded below the root, the engine path is used as it stands.
        full = Encoding::Utf8ToSjis(root.HostPathForWrite(path));
    } catch (...) {
        full = path;
    }
    std::string moduleName;
    // EVorbisLoadError is thrown outside the try block below, so it reaches the caller instead of
    // becoming a false result.
    if (!Resolver.Load || !Resolver.Load(Encoding::SjisToUtf8(full), moduleName))
        throw EVorbisLoadError("wuvorbis.dllが存在しません。\r\n("_sj + full + ")");
    // An empty reported name falls back to the fixed default; any other name is cut to 255 bytes.
    FileName = moduleName.empty() ? std::string("vorbisfile.dll") : Encoding::Utf8ToSjis(moduleName).substr(0, 255);

    using namespace VorbisBinding;
    try {
        // Each call takes the next name and binds it to the field of the same place. Reordering a
        // line here without reordering kExportNames binds a pointer to the wrong signature.
        const char* const* n = kExportNames;
        BindExport(Resolver, *n++, wu_SetCPUType);
        BindExport(Resolver, *n++, wu_DetectCPU);
        BindExport(Resolver, *n++, wu_ScaleOutput);
        BindExport(Resolver, *n++, wu_ov_info);
        BindExport(Resolver, *n++, wu_ov_clear);
        BindExport(Resolver, *n++, wu_ov_open_callbacks);
        BindExport(Resolver, *n++, wu_ov_test_callbacks);
        BindExport(Resolver, *n++, wu_ov_test_open);
        BindExport(Resolver, *n++, wu_ov_bitrate);
        BindExport(Resolver, *n++, wu_ov_bitrate_instant);
        BindExport(Resolver, *n++, wu_ov_streams);
        BindExport(Resolver, *n++, wu_ov_serialnumber);
        BindExport(Resolver, *n++, wu_ov_seekable);
        BindExport(Resolver, *n++, wu_ov_raw_total);
        BindExport(Resolver, *n++, wu_ov_time_total);
        BindExport(Resolver, *n++, wu_ov_pcm_total);
        BindExport(Resolver, *n++, wu_ov_raw_seek);
        BindExport(Resolver, *n++, wu_ov_pcm_seek);
        BindExport(Resolver, *n++, wu_ov_pcm_seek_page);
        BindExport(Resolver, *n++, wu_ov_time_seek);
        BindExport(Resolver, *n++, wu_ov_time_seek_page);
        BindExport(Resolver, *n++, wu_ov_raw_seek_lap);
        BindExport(Resolver, *n++, wu_ov_pcm_seek_lap);
        BindExport(Resolver, *n++, wu_ov_pcm_seek_page_lap);
        BindExport(Resolver, *n++, wu_ov_time_seek_lap);
        BindExport(Resolver, *n++, wu_ov_time_seek_page_lap);
        BindExport(Resolver, *n++, wu_ov_raw_tell);
        BindExport(Resolver, *n++, wu_ov_pcm_tell);
        BindExport(Resolver, *n++, wu_ov_time_tell);
        BindExport(Resolver, *n++, wu_ov_comment);
        BindExport(Resolver, *n++, wu_ov_read_float);
        BindExport(Resolver, *n++, wu_ov_read);
        BindExport(Resolver, *n++, wu_ov_crosslap);
    } catch (const std::runtime_error&) {
        // Exports bound before the missing one stay set, but Bound stays false.
        return false;
    }
    // The callbacks are set only after every export resolved, so a partly bound object never hands
    // them out.
    Callbacks = {&VorbisRead, &VorbisSeek, &VorbisClose, &VorbisTell};
    // With the linked resolver this calls LinkedDetectCPU and LinkedSetCPUType, which return 0 and
    // do nothing.
    if (DetectCPU) SetCPUType(DetectCPUType());
    Bound = true;
    return true;
}

namespace VorbisBinding {

// Detection is always on here. EVorbisLoadError from LoadDLL passes through, and a false result
// becomes null.
std::shared_ptr<TVorbisFileDLL> LoadVorbisFileDLL(const TFileRoot& root, const std::string& path, TResolver resolver) {
    auto dll = std::make_shared<TVorbisFileDLL>(true, std::move(resolver));
    if (!dll->LoadDLL(root, path)) return nullptr;
    return dll;
}

}  // namespace VorbisBinding
