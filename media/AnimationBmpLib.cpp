// The object tree of an animation and the readers of the current ".b" format.
#include "media/AnimationBmpLib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/Compression.h"
#include "foundation/FileNames.h"
#include "foundation/PackLib.h"
#include "foundation/StreamStrings.h"
#include "media/MediaContext.h"
#include "media/uARGB8888Manager.h"
#include "media/uARGB8888Movie.h"
#include "media/uWaveDataManager.h"
#include "platform/ClassLib.h"
#include "platform/LittleEndian.h"

using AnimationBmpLib::kKeyCount;
using AnimationBmpLib::kKeyFrameSize;
using AnimationBmpLib::kTagSize;

namespace {

// The smallest blocks a count can promise: a count larger than the bytes left could hold is
// refused before anything is made for it.
constexpr int64_t kMinMotionBytes = kTagSize + 2 + 1;
// One layer needs its tag, the two-byte length of an empty name, the count byte and 32 key frames
// of 57 bytes: 16 + 2 + 1 + 1824 = 1843 bytes. The version-11 mode byte is left out, so the bound
// holds for every layer version.
constexpr int64_t kMinLayerBytes = kTagSize + 2 + 1 + kKeyCount * kKeyFrameSize;
// A picture or sound record needs its tag, an empty name's length, the type byte and the u32 size:
// 23 bytes. A block promising 10 records therefore needs at least 230 bytes left.
constexpr int64_t kMinRecordBytes = kTagSize + 2 + 1 + 4;

// True only when exactly one byte arrived; a stream at its end gives false and leaves v as it was.
bool ReadU8(TStream& s, uint8_t& v) {
    return s.Read(&v, 1) == 1;
}

// Reads the four bytes unsigned and reinterprets them, so 0xFFFFFFFF comes back as -1.
bool ReadI32(TStream& s, int32_t& v) {
    uint32_t u = 0;
    if (!LittleEndian::Read32(s, u)) return false;
    v = static_cast<int32_t>(u);
    return true;
}

// The bytes from the stream's position to its end, as the caches take an item's size.
int32_t Size(TStream& stream) {
    // Remaining is 64-bit, so an item larger than 2 GiB is reported as INT32_MAX rather than
    // wrapping negative.
    return static_cast<int32_t>(std::min<int64_t>(stream.Remaining(), INT32_MAX));
}

// The suffix every load error carries, so that the reason names where in the stream it stopped.
std::string At(int64_t offset) {
    return " (offset " + std::to_string(offset) + ")";
}

// Corner-to-size subtraction on the 16-bit fields: it wraps, so corners more than 32767 apart
// give what the old files meant by them (x1 = -30000, x2 = 30000 give -5536, held at 0 later).
int16_t Difference(int16_t a, int16_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(a) - static_cast<uint16_t>(b)));
}

}  // namespace

// ---- key frames, tags, anchors ----

namespace AnimationBmpLib {

// The size is checked against the bytes left before resize, so a damaged u32 size cannot make the
// item allocate gigabytes for a short file.
bool CopyItem(TStream& stream, uint32_t size, TMemoryStream& item) {
    if (static_cast<int64_t>(size) > stream.Remaining()) return false;
    item.Data.resize(size);
    item.SetPosition(0);
    return stream.Read(item.Data.data(), size) == static_cast<int64_t>(size);
}

// The record type indexes the table directly: 2 and 3 both load as PNG, and type 7 or more gives
// an empty view, which ReadRecord treats as nothing to load.
std::string_view ImageTypeExtension(uint32_t type) {
    static constexpr std::string_view kExtensions[] = {".bmp", ".jpg", ".png", ".png", ".m", ".argb", ".b"};
    return type < std::size(kExtensions) ? kExtensions[type] : std::string_view();
}

// Fields are read in file order and add up to 57 bytes: 4 + 4 + 8 (source) + 8 (params) + 12
// (destination, depth, angle) + 8 (colours) + 13 single bytes.
TABMPKeyFrame ReadKeyFrame(TRecordReader& r) {
    TABMPKeyFrame k;
    k.Time = r.I32();
    k.Kind = r.U8();
    k.Blend = r.U8();
    k.Image = r.U8();
    k.Image2 = r.U8();
    k.SrcX = r.I16();
    k.SrcY = r.I16();
    k.SrcW = r.I16();
    k.SrcH = r.I16();
    k.Param = r.I32();
    k.Param2 = r.I32();
    k.DstX = r.I16();
    k.DstY = r.I16();
    k.DstW = r.I16();
    k.DstH = r.I16();
    k.Depth = r.I16();
    k.Angle = r.I16();
    k.AddColor = r.U32();
    k.MulColor = r.U32();
    k.Alpha = r.U8();
    k.SrcCurve = r.U8();
    k.SrcTension = r.U8();
    k.SrcAnchor = r.U8();
    k.DstCurve = r.U8();
    k.DstTension = r.U8();
    k.DstAnchor = r.U8();
    k.ColorLerp = r.U8();
    k.Command = r.U8();
    k.Arg1 = r.U8();
    k.Arg2 = r.U8();
    k.Arg3 = r.U8();
    k.Arg4 = r.U8();
    return k;
}

// Writes the same order as ReadKeyFrame; the closing size check throws if the two ever stop
// agreeing on 57 bytes.
void WriteKeyFrame(TRecordWriter& w, const TABMPKeyFrame& k) {
    const int32_t start = w.Size();
    w.I32(k.Time);
    w.U8(k.Kind);
    w.U8(k.Blend);
    w.U8(k.Image);
    w.U8(k.Image2);
    for (int16_t v : {k.SrcX, k.SrcY, k.SrcW, k.SrcH})
        w.I16(v);
    w.I32(k.Param);
    w.I32(k.Param2);
    for (int16_t v : {k.DstX, k.DstY, k.DstW, k.DstH, k.Depth, k.Angle})
        w.I16(v);
    w.U32(k.AddColor);
    w.U32(k.MulColor);
    for (uint8_t v : {k.Alpha, k.SrcCurve, k.SrcTension, k.SrcAnchor, k.DstCurve, k.DstTension, k.DstAnchor,
                      k.ColorLerp, k.Command, k.Arg1, k.Arg2, k.Arg3, k.Arg4})
        w.U8(v);
    if (w.Size() - start != kKeyFrameSize) throw std::logic_error("a key frame record is 57 bytes");
}

// 4 (time) + 8 (source corners) + 8 (destination corners) + 2 (depth) + 4 (colour) + 6 single
// bytes = 32.
TABMP7KeyFrame ReadABMP7KeyFrame(TRecordReader& r) {
    TABMP7KeyFrame o;
    o.Time = r.I32();
    for (int16_t& v : o.Src)
        v = r.I16();
    for (int16_t& v : o.Dst)
        v = r.I16();
    o.Depth = r.I16();
    o.Colour = r.U32();
    o.Kind = r.U8();
    o.SrcCurve = r.U8();
    o.DstCurve = r.U8();
    o.ColorLerp = r.U8();
    o.Command = r.U8();
    o.Arg = r.U8();
    return o;
}

void WriteABMP7KeyFrame(TRecordWriter& w, const TABMP7KeyFrame& o) {
    const int32_t start = w.Size();
    w.I32(o.Time);
    for (int16_t v : o.Src)
        w.I16(v);
    for (int16_t v : o.Dst)
        w.I16(v);
    w.I16(o.Depth);
    w.U32(o.Colour);
    for (uint8_t v : {o.Kind, o.SrcCurve, o.DstCurve, o.ColorLerp, o.Command, o.Arg})
        w.U8(v);
    // Same guard as WriteKeyFrame, against the 32-byte old layout.
    if (w.Size() - start != kABMP7KeyFrameSize) throw std::logic_error("an old key frame record is 32 bytes");
}

// Cuts the text to 16 bytes and pads it with zeros: "abmp11" becomes its 6 letters and 10 zero
// bytes. A 16-letter text has no zero at all, which ReadTag still matches because it uses strnlen.
std::string MakeTag(const std::string& text) {
    std::string tag = text.substr(0, kTagSize);
    tag.resize(kTagSize, '\0');
    return tag;
}

// Blend 1 gives mode 3 and 7 gives mode 9; 0 and every value from 8 up fall back to mode 2.
TBlendMode BlendMode(uint8_t blend) {
    return blend >= 1 && blend <= 7 ? static_cast<TBlendMode>(blend + 2) : TBlendMode{2};
}

// Only the name is lowered, so a marker written with capitals never matches; the leading '*' is
// compared as is.
bool HasMarker(const std::string& name, std::string_view marker) {
    return !name.empty() && name[0] == '*' && ClassLib::LowerAscii(name).find(marker) != std::string::npos;
}

// Column is anchor mod 3 and row anchor div 3: anchor 5 on a 100 x 40 rectangle gives column 2,
// row 1, so ax = 100 and ay = 20.
void AnchorOffset(uint32_t anchor, float w, float h, float& ax, float& ay) {
    ax = w / 2 * static_cast<float>(anchor % 3);
    ay = h / 2 * static_cast<float>(anchor / 3);
}

int32_t RoundHalfEven(double v) {
    // v == v is false only for NaN, which therefore becomes 0.
    if (!(v == v)) return 0;
    // Clamping before rint keeps the cast inside the i32 range; under the default rounding mode
    // rint sends 2.5 to 2 and 3.5 to 4.
    return static_cast<int32_t>(std::rint(std::clamp<double>(v, INT32_MIN, INT32_MAX)));
}

// Runs after LoadFromStream has renumbered kinds 4 and 5 of versions 10 and 11, so the cases below
// use today's numbering.
void CornersToSizes(TABMPLayer10& layer) {
    // Fill, stretch and hit area store both rectangles as corners.
    auto framed = [](uint8_t kind) { return kind == 1 || kind == 3 || kind == 6; };
    for (int32_t k = 0; k < kKeyCount; ++k) {
        TABMPKeyFrame& o = layer.Keys[k];
        // The first key frame has no predecessor, so a kind-0 key frame 0 converts nothing.
        const TABMPKeyFrame* p = k > 0 ? &layer.Keys[k - 1] : nullptr;
        auto source = [&o] {
            o.SrcW = Difference(o.SrcW, o.SrcX);
            o.SrcH = Difference(o.SrcH, o.SrcY);
        };
        auto destination = [&o] {
            o.DstW = Difference(o.DstW, o.DstX);
            o.DstH = Difference(o.DstH, o.DstY);
        };
        // Both tensions become 100 on every key frame, whatever the file held.
        o.SrcTension = 100;
        o.DstTension = 100;
        // A key frame that draws nothing still carries the corners its predecessor moves towards.
        switch (o.Kind) {
            case 0:
                if (!p) break;
                // A rotating predecessor keeps its destination as scales, so only its source
                // corners are carried here.
                if (p->Kind == 4 && p->SrcCurve != 0) source();
                if (p->Kind == 2 || framed(p->Kind)) {
                    if (p->SrcCurve != 0) source();
                    if (p->DstCurve != 0) destination();
                }
                break;
            case 1:
            case 3:
            case 6:
                source();
                destination();
                break;
            case 2:
                source();
                // A draw's destination is a corner pair only when a framed predecessor moves
                // towards it.
                if (p && framed(p->Kind) && p->DstCurve != 0) destination();
                break;
            case 4:
                source();
                // The rotate kind is placed by its centre: anchor 4 is column 1, row 1 of the
                // grid.
                o.DstAnchor = 4;
                break;
            default:
                break;
        }
        // Reversed corners give a negative size, held at 0: x1 = 50, x2 = 20 gives -30, stored as
        // 0.
        o.SrcW = std::max<int16_t>(o.SrcW, 0);
        o.SrcH = std::max<int16_t>(o.SrcH, 0);
        o.DstW = std::max<int16_t>(o.DstW, 0);
        o.DstH = std::max<int16_t>(o.DstH, 0);
    }
}

}  // namespace AnimationBmpLib

// ---- the tree ----

std::string TABMPBaseClass::GetFullName() const {
    // Walks up to the root and prepends each name, so an animation named "title" gives
    // "title_Image_ImgDat3" for image record 3.
    std::string name = Name;
    for (const TABMPBaseClass* p = Parent; p; p = p->Parent)
        name = p->Name + "_" + name;
    return name;
}

// Each level passes the reason upward; a chain without a root that overrides this drops it.
void TABMPBaseClass::LoadFailed(const std::string& reason) {
    if (Parent) Parent->LoadFailed(reason);
}

// Only the animation at the root answers with a number of its own; every other object asks its
// parent.
int32_t TABMPBaseClass::NestingDepth() const {
    return Parent ? Parent->NestingDepth() : 0;
}

TMediaContext* TABMPBaseClass::MediaOf() const {
    return Parent ? Parent->MediaOf() : nullptr;
}

// Returns false, so that readers can end with return Fail(...). The offset is that of the stream
// given, which may be the expanded data block rather than the file.
bool TABMPBaseClass::Fail(TStream& stream, const std::string& what) {
    LoadFailed(what + At(stream.Position()));
    return false;
}

// A match needs the bytes up to the first zero to equal an accepted text exactly. On a mismatch or
// a short read the stream goes back to start, so a caller can try another format at the same
// place. index is only set when 16 bytes were read.
bool TABMPBaseClass::ReadTag(TStream& stream, std::initializer_list<const char*> accepted, size_t& index) {
    const int64_t start = stream.Position();
    char tag[kTagSize];
    if (stream.Read(tag, kTagSize) == kTagSize) {
        const std::string text(tag, strnlen(tag, kTagSize));
        index = 0;
        for (const char* a : accepted) {
            if (text == a) return true;
            ++index;
        }
    }
    stream.SetPosition(start);
    return false;
}

// The name, type and u32 size are read in that order; the record's bytes are copied only after the
// whole head is there.
bool TABMPBaseClass::ReadItem(TStream& stream, const char* what, std::string& name, uint8_t& type,
                              TMemoryStream& item) {
    uint32_t size = 0;
    if (!StreamStrings::ReadStreamString(&stream, name) || !ReadU8(stream, type) || !LittleEndian::Read32(stream, size))
        return Fail(stream, std::string("a ") + what + " record's head is cut short");
    if (!AnimationBmpLib::CopyItem(stream, size, item))
        return Fail(stream, std::string(what) + " \"" + name + "\" runs past the end of the file");
    return true;
}

// The count is checked against the bytes left before anything is cleared, so a refused block
// leaves the old records in place.
template <typename TRecord>
bool TABMPBaseClass::ReadRecords(TStream& stream, const char* tag, const char* what,
                                 std::vector<std::unique_ptr<TRecord>>& items) {
    size_t v = 0;
    uint8_t count = 0;
    if (!ReadTag(stream, {tag}, v)) return Fail(stream, std::string("no ") + what + " block (tag " + tag + ")");
    if (!ReadU8(stream, count) || count * kMinRecordBytes > stream.Remaining())
        return Fail(stream, std::string("the ") + what + " block has more records than bytes left");
    items.clear();
    for (int32_t i = 0; i < count; ++i) {
        // Each record is named by its place, as "SndDat0", "SndDat1" and so on, which becomes part
        // of its cache key.
        auto item = std::make_unique<TRecord>(this, i);
        // A failing record has already reported its reason; the records before it stay in items.
        if (!item->LoadFromStream(stream)) return false;
        items.push_back(std::move(item));
    }
    return true;
}

// ---- layers and motions ----

TABMPLayer10::TABMPLayer10(TABMPBaseClass* parent) : TABMPBaseClass(parent, "Layer") {
    Reset();
}

// The tag's place in the list gives the version: "ablayer12" is index 2, so version 12.
bool TABMPLayer10::LoadFromStream(TStream& stream) {
    size_t v = 0;
    if (!ReadTag(stream, {"ablayer10", "ablayer11", "ablayer12", "ablayer13"}, v))
        return Fail(stream, "data block: no layer (tag ablayer10 to ablayer13)");
    const int32_t version = 10 + static_cast<int32_t>(v);
    std::string name;
    // The layer's count byte is read but never used, since there are always 32 key frames.
    uint8_t count = 0, mode = 0;
    if (!StreamStrings::ReadStreamString(&stream, name) || !ReadU8(stream, count) ||
        (version >= 11 && !ReadU8(stream, mode)))
        return Fail(stream, "data block: a layer's head is cut short");
    std::vector<uint8_t> bytes;
    // All 1824 key-frame bytes are taken at once before any is decoded.
    if (!ReadRecordBytes(stream, kKeyCount * kKeyFrameSize, bytes))
        return Fail(stream, "data block: the key frames of layer \"" + name + "\" are cut short");
    TRecordReader r(bytes);
    for (TABMPKeyFrame& k : Keys) {
        k = AnimationBmpLib::ReadKeyFrame(r);
        // These versions had no rotation: their 4 and 5 are today's frame blend and hit area.
        if (version <= 11 && (k.Kind == 4 || k.Kind == 5)) ++k.Kind;
    }
    // Fields are set only after the whole layer has been read, so a failed read leaves the name
    // and key frames as they were.
    Version = version;
    LayerName = name;
    KeyStackMode = mode;
    return true;
}

TABMPMotion10::TABMPMotion10(TABMPBaseClass* parent) : TABMPBaseClass(parent, "Motion") {
    Reset();
}

// A fresh motion has two layers, which LoadPicture relies on when it takes layer 0.
void TABMPMotion10::Reset() {
    MotionName = "NoName";
    Layers.clear();
    for (int i = 0; i < 2; ++i)
        Layers.push_back(std::make_unique<TABMPLayer10>(this));
}

// The layer bound is 1843 bytes each: a motion promising 3 layers needs 5529 bytes left after its
// head.
bool TABMPMotion10::LoadFromStream(TStream& stream) {
    size_t v = 0;
    if (!ReadTag(stream, {"abmotion10"}, v)) return Fail(stream, "data block: no motion (tag abmotion10)");
    std::string name;
    uint8_t count = 0;
    if (!StreamStrings::ReadStreamString(&stream, name) || !ReadU8(stream, count))
        return Fail(stream, "data block: a motion's head is cut short");
    if (count * kMinLayerBytes > stream.Remaining())
        return Fail(stream, "data block: motion \"" + name + "\" has more layers than bytes left");
    // Layers are cleared before the loop; a layer that fails leaves the ones before it in the
    // motion.
    Layers.clear();
    for (int32_t i = 0; i < count; ++i) {
        auto layer = std::make_unique<TABMPLayer10>(this);
        if (!layer->LoadFromStream(stream)) return false;
        Layers.push_back(std::move(layer));
    }
    MotionName = name;
    Version = 10;
    return true;
}

// ---- the data block ----

TABMPData10::TABMPData10(TABMPBaseClass* parent) : TABMPBaseClass(parent, "Data") {
    Reset();
}

void TABMPData10::Reset() {
    Version = 10;
    DataName = "NoName";
    Motions.clear();
    Motions.push_back(std::make_unique<TABMPMotion10>(this));
    Width = Height = Length = 0;
    Text.clear();
}

// Index 1 of the accepted tags is "abdata11", which adds the length and the text to the head.
bool TABMPData10::LoadFromStream(TStream& stream) {
    size_t v = 0;
    if (!ReadTag(stream, {"abdata10", "abdata11"}, v)) return Fail(stream, "no data block (tag abdata10 or abdata11)");
    const bool eleven = v == 1;
    uint32_t size = 0;
    auto packed = std::make_unique<TMemoryStream>();
    if (!LittleEndian::Read32(stream, size) || !AnimationBmpLib::CopyItem(stream, size, *packed))
        return Fail(stream, "the data block runs past the end of the file");
    // The L copied bytes are expanded into a new stream; every error after this reports an offset
    // inside the expanded data, not the file.
    const std::unique_ptr<TMemoryStream> body = Compression::PackStream(packed, true);
    if (!body) return Fail(stream, "the data block does not expand");

    std::string name, text;
    int32_t width = 0, height = 0, length = 0;
    uint8_t count = 0;
    // Fields are read in file order; for "abdata10" the length stays 0 and the text stays empty.
    if (!StreamStrings::ReadStreamString(body.get(), name) || !ReadI32(*body, width) || !ReadI32(*body, height) ||
        (eleven && (!ReadI32(*body, length) || !StreamStrings::ReadStreamString(body.get(), text))) ||
        !ReadU8(*body, count))
        return Fail(*body, "data block: the head is cut short");
    // A motion needs at least its tag, a name length and a count: 19 bytes each.
    if (count * kMinMotionBytes > body->Remaining()) return Fail(*body, "data block: more motions than bytes left");
    Motions.clear();
    for (int32_t i = 0; i < count; ++i) {
        auto motion = std::make_unique<TABMPMotion10>(this);
        if (!motion->LoadFromStream(*body)) return false;
        Motions.push_back(std::move(motion));
    }
    // As in the layer and motion, the block's own fields change only after every motion has
    // loaded.
    Version = eleven ? 11 : 10;
    DataName = name;
    Width = width;
    Height = height;
    Length = length;
    Text = text;
    return true;
}

// ---- embedded pictures ----

TABMPImageData10::TABMPImageData10(TABMPBaseClass* parent, int32_t index)
    : TABMPBaseClass(parent, "ImgDat" + std::to_string(index)) {}

// Destruction goes through Empty, so a cached picture is handed back to the cache.
TABMPImageData10::~TABMPImageData10() {
    Empty();
}

void TABMPImageData10::Empty() {
    // A picture of the record's own goes with its handle; a cached one goes back to the cache.
    if (TMediaContext* media = MediaOf()) media->Pictures.Release(Picture);
    Picture = {};
    Movie.reset();
    Animation.reset();
    Effect.EffectPicture.reset();
}

// The same two halves the image block calls separately, run back to back.
bool TABMPImageData10::LoadFromStream(TStream& stream) {
    if (!ReadRecord(stream)) return false;
    FinishRecord();
    return true;
}

bool TABMPImageData10::ReadRecord(TStream& stream) {
    // Taken before reading, because the name of a record's picture is the record's place in the
    // tree plus its extension.
    const std::string fullName = GetFullName();
    size_t v = 0;
    if (!ReadTag(stream, {"abimgdat10"}, v)) return Fail(stream, "no picture record (tag abimgdat10)");
    // The old picture is released before the new record is read, so a failed read leaves the
    // record empty.
    Empty();
    Pending.Item.Clear();
    if (!ReadItem(stream, "picture", Pending.FileName, Pending.Type, Pending.Item)) return false;
    Pending.Name.clear();
    const std::string_view ext = AnimationBmpLib::ImageTypeExtension(Pending.Type);
    // An empty item or an unknown type leaves the name empty, so FinishRecord loads nothing; type
    // 2 under "title_Image_ImgDat2" gives "title_Image_ImgDat2.png".
    if (Pending.Item.Size() > 0 && !ext.empty()) Pending.Name = fullName + std::string(ext);
    return true;
}

void TABMPImageData10::FinishRecord() {
    // A picture that cannot be decoded leaves this record empty; the animation still loads.
    if (!Pending.Name.empty()) LoadImage(&Pending.Item, Pending.Name);
    // The file's name and type are kept even when the picture did not decode, and the pending
    // bytes are dropped.
    ImageName = std::move(Pending.FileName);
    ImageType = Pending.Type;
    Pending.Name.clear();
    Pending.FileName.clear();
    Pending.Item.Clear();
}

// The extension alone picks the loader; the stream is read from its current position.
bool TABMPImageData10::LoadImage(TStream* stream, const std::string& name) {
    if (!stream) return false;
    Empty();
    const std::string ext = FileNames::ExtensionOf(name);
    bool loaded = false;
    if (FileNames::IsOneOf(ext, FileNames::kPictureExtensionsWithArgb)) {
        // PNG always records type 3 here, and every other extension of the picture list, ".argb"
        // among them, records 5.
        ImageType = ext == ".bmp" ? 0 : ext == ".jpg" ? 1 : ext == ".png" ? 3 : 5;
        if (TMediaContext* media = MediaOf())
            Picture = media->Pictures.GetImage(*stream, Size(*stream), name);
        else
            Picture = TARGB8888Manager(0).LoadOwn(*stream, Size(*stream), name);
        loaded = static_cast<bool>(Picture);
    } else if (ext == ".m") {
        ImageType = 4;
        auto movie = std::make_unique<TARGB8888Movie>();
        // The movie is kept only when it loads; a failed one leaves Movie empty.
        if (movie->LoadFromStream(stream, stream->Remaining())) {
            Movie = std::move(movie);
            loaded = true;
        }
    } else if (ext == ".b") {
        ImageType = 6;
        auto nested = std::make_unique<TAnimationBMP>();
        // The nested animation is one level deeper and shares the same caches; at depth 9 it is
        // refused without reading.
        nested->Depth = NestingDepth() + 1;
        nested->Media = MediaOf();
        if (nested->Depth <= AnimationBmpLib::kMaxNesting && nested->LoadFromStream(stream, name)) {
            Animation = std::move(nested);
            loaded = true;
        }
    }
    // Effects are applied only to something that loaded and only when the record has an effect
    // text.
    if (loaded && !Effect.Effect.empty()) ApplyEffects();
    return loaded;
}

// A movie wins over the effect copy, and the effect copy over the plain picture.
TARGB8888* TABMPImageData10::GetImage() const {
    if (Movie) return Movie->GetImage();
    if (Effect.EffectPicture) return Effect.EffectPicture.get();
    return Picture.Get();
}

// A nested animation's length is the one its data block declares.
int32_t TABMPImageData10::GetLength() const {
    if (Movie) return Movie->GetLength();
    if (Animation) return Animation->Data->Length;
    return 0;
}

// The copy is adopted into the handle rather than cached, and the effect copy is rebuilt from it.
void TABMPImageData10::SetImage(const TARGB8888* image) {
    Empty();
    auto copy = std::make_unique<TARGB8888>();
    copy->Assign(image);
    Picture = TCacheHandle<TARGB8888>::Adopt(std::move(copy));
    ApplyEffects();
}

void TABMPImageData10::SetBitmap(const TBitmap32* bitmap) {
    Empty();
    auto copy = std::make_unique<TARGB8888>();
    copy->AssignBitmap(bitmap);
    Picture = TCacheHandle<TARGB8888>::Adopt(std::move(copy));
    ApplyEffects();
}

// The effect is made from the plain picture, never from a movie frame.
void TABMPImageData10::SetEffect(std::string_view effect) {
    Effect.SetEffect(effect, Picture.Get());
}

void TABMPImageData10::ApplyEffects() {
    Effect.ApplyEffects(Picture.Get());
}

TABMPImage10::TABMPImage10(TABMPBaseClass* parent) : TABMPBaseClass(parent, "Image") {
    Reset();
}

// A fresh block holds one empty record, as the picture loader needs record 0.
void TABMPImage10::Reset() {
    Items.clear();
    Items.push_back(std::make_unique<TABMPImageData10>(this, 0));
}

// The count is bounded by 23 bytes per record before any record is made.
bool TABMPImage10::LoadFromStream(TStream& stream) {
    size_t v = 0;
    uint8_t count = 0;
    if (!ReadTag(stream, {"abimage10"}, v)) return Fail(stream, "no image block (tag abimage10)");
    if (!ReadU8(stream, count) || count * kMinRecordBytes > stream.Remaining())
        return Fail(stream, "the image block has more records than bytes left");
    Items.clear();
    // Every record's bytes first, so that its pictures can be decoded together; then each record
    // takes its picture in order, as a record-by-record load would. A record cut short still lets
    // the records before it load their pictures.
    bool complete = true;
    // Reading stops at the first record that fails; that record is dropped, the ones before it are
    // kept.
    for (int32_t i = 0; i < count && complete; ++i) {
        auto item = std::make_unique<TABMPImageData10>(this, i);
        complete = item->ReadRecord(stream);
        if (complete) Items.push_back(std::move(item));
    }
    TMediaContext* media = MediaOf();
    std::vector<std::string> prepared;
    // Pictures are prepared together only with caches and more than one record; a single record
    // decodes on its own in FinishRecord.
    if (media && Items.size() > 1) {
        std::vector<TARGB8888Manager::TPrepareItem> pictures;
        for (const auto& item : Items)
            if (!item->PendingName().empty())
                pictures.emplace_back(item->PendingName(), std::span<const uint8_t>(item->PendingBytes().Data));
        prepared = media->Pictures.Prepare(pictures);
    }
    for (const auto& item : Items)
        item->FinishRecord();
    // What Prepare returned is handed back once every record has taken its picture.
    if (media) media->Pictures.Unprepare(prepared);
    // The pictures of the records read before the failure are already loaded when false is
    // returned.
    if (!complete) return false;
    Version = 10;
    return true;
}

// ---- embedded sounds ----

TABMPSoundData10::TABMPSoundData10(TABMPBaseClass* parent, int32_t index)
    : TABMPBaseClass(parent, "SndDat" + std::to_string(index)) {}

TABMPSoundData10::~TABMPSoundData10() {
    Empty();
}

void TABMPSoundData10::Empty() {
    // As for pictures, a sound from the cache goes back to it; without caches only the handle is
    // dropped.
    if (TMediaContext* media = MediaOf()) media->Sounds.Release(Wave);
    Wave = {};
}

bool TABMPSoundData10::LoadFromStream(TStream& stream) {
    const std::string fullName = GetFullName();
    size_t v = 0;
    if (!ReadTag(stream, {"absnddat10"}, v)) return Fail(stream, "no sound record (tag absnddat10)");
    Empty();
    std::string name;
    uint8_t type = 0;
    TMemoryStream item;
    if (!ReadItem(stream, "sound", name, type, item)) return false;
    // Type 0 loads as ".wav" and 1 as ".ogg"; any other type keeps its name and type but no sound.
    if (item.Size() > 0 && type <= 1) LoadSound(&item, fullName + (type == 0 ? ".wav" : ".ogg"));
    SoundName = name;
    SoundType = type;
    return true;
}

bool TABMPSoundData10::LoadSound(TStream* stream, const std::string& name) {
    if (!stream) return false;
    Empty();
    // Sounds, like pictures, are cached under the record's full name, as
    // "title_Sound_SndDat0.ogg".
    if (TMediaContext* media = MediaOf())
        Wave = media->Sounds.GetWave(*stream, Size(*stream), name);
    else
        Wave = TWaveDataManager(0).LoadOwn(*stream, Size(*stream), name);
    return static_cast<bool>(Wave);
}

TABMPSound10::TABMPSound10(TABMPBaseClass* parent) : TABMPBaseClass(parent, "Sound") {
    Reset();
}

void TABMPSound10::Reset() {
    Items.clear();
    Items.push_back(std::make_unique<TABMPSoundData10>(this, 0));
}

// The block is read by ReadRecords, so its records are replaced only once the count passes the
// bound.
bool TABMPSound10::LoadFromStream(TStream& stream) {
    if (!ReadRecords(stream, "absound10", "sound", Items)) return false;
    Version = 10;
    return true;
}

// ---- loading an animation ----

bool TAnimationBMP::LoadFromStream(TStream* stream, const std::string& fileName) {
    if (!stream) return false;
    ErrorText.clear();
    const std::string ext = FileNames::ExtensionOf(fileName);
    bool loaded = false;
    // The three formats are tried in turn from the same start; each try that fails midway leaves
    // the stream elsewhere, hence the rewinds. Only the first reason reported is kept.
    if (ext == ".b") {
        const int64_t start = stream->Position();
        loaded = LoadABMP11(*stream, fileName) || (stream->SetPosition(start), LoadABMP10(*stream, fileName)) ||
                 (stream->SetPosition(start), LoadABMP7(*stream, fileName));
        // No tag matched, so no reader has given a reason.
        if (!loaded && ErrorText.empty()) ErrorText = "not an animation: no tag abmp11, abmp10 or ABMP7";
    } else if (FileNames::IsOneOf(ext, FileNames::kPictureExtensionsWithArgb) || ext == ".m") {
        loaded = LoadPicture(*stream, fileName);
        if (!loaded && ErrorText.empty()) ErrorText = "the picture cannot be read";
    } else {
        // An unknown extension returns before Clear, so the animation keeps what it held.
        ErrorText = "not an animation or picture: \"" + ext + "\"";
        return false;
    }
    if (!loaded) {
        // Nothing half-loaded stays behind.
        const std::string reason = fileName + ": " + ErrorText;
        // The reason is taken before Clear and put back after it.
        Clear();
        ErrorText = reason;
    }
    return loaded;
}

bool TAnimationBMP::LoadFromFile(const TPackSet& packs, const std::string& fileName) {
    const std::unique_ptr<TMemoryStream> stream = packs.LoadFile(fileName);
    if (!stream) {
        ErrorText = fileName + ": cannot be read";
        return false;
    }
    return LoadFromStream(stream.get(), fileName);
}

bool TAnimationBMP::LoadABMP11(TStream& stream, const std::string& fileName) {
    return LoadCurrent(stream, fileName, true);
}

bool TAnimationBMP::LoadABMP10(TStream& stream, const std::string& fileName) {
    return LoadCurrent(stream, fileName, false);
}

// A tag mismatch returns false without a reason and without touching the tree, so LoadFromStream
// can try the next format.
bool TAnimationBMP::LoadCurrent(TStream& stream, const std::string& fileName, bool eleven) {
    size_t v = 0;
    if (!ReadTag(stream, {eleven ? "abmp11" : "abmp10"}, v)) return false;
    Clear();
    Name = FileNames::WithoutExtension(fileName);
    // The three blocks are read in file order; the first failure ends the load.
    if (!Data->LoadFromStream(stream) || !Images->LoadFromStream(stream) || !Sounds->LoadFromStream(stream))
        return false;
    // "abmp10" files have no key-stack mode, and their first layer of each motion pushes.
    if (!eleven) {
        for (const auto& motion : Data->Motions)
            if (!motion->Layers.empty()) motion->Layers[0]->KeyStackMode = static_cast<uint8_t>(TKeyStackMode::Push);
    }
    // The first layer of the file tells whether its rectangles are still corners.
    if (!Data->Motions.empty() && !Data->Motions[0]->Layers.empty() && Data->Motions[0]->Layers[0]->Version < 13)
        ConvertCorners();
    Version = eleven ? 11 : 10;
    // The hit flag depends on the loaded key frames, so it is worked out again after every load.
    RefreshHitLayers();
    return true;
}

void TAnimationBMP::ConvertCorners() {
    for (const auto& motion : Data->Motions)
        for (const auto& layer : motion->Layers)
            AnimationBmpLib::CornersToSizes(*layer);
}

// The picture goes into record 0 of the emptied animation.
bool TAnimationBMP::LoadPicture(TStream& stream, const std::string& fileName) {
    Clear();
    TABMPImageData10& image = *Images->Items[0];
    const bool loaded = image.LoadImage(&stream, fileName);
    const TARGB8888* picture = image.GetImage();
    if (picture) {
        // One layer that draws the whole picture from 0 ms; a movie runs to its end once, then
        // the layer loops on its last frame.
        TABMPMotion10& motion = *Data->Motions[0];
        motion.Reset();
        TABMPLayer10& layer = *motion.Layers[0];
        TABMPKeyFrame& first = layer.Keys[0];
        first.Time = 0;
        first.Kind = static_cast<uint8_t>(TABMPKind::Draw);
        int32_t length = image.GetLength();
        // A still picture has length 0 and a movie shorter than 51 ms counts the same; both show
        // for 1000 ms.
        if (length < 51) length = 1000;
        // Fresh layers hold key frame k at k x 1000 ms, so a 3000 ms movie moves key frame 1 to
        // 3000 and key frame 2 to 4000.
        layer.ShiftKeyTime(
            1, static_cast<int32_t>(std::clamp<int64_t>(int64_t{length} - layer.Keys[1].Time, INT32_MIN, INT32_MAX)),
            true);
        // Key frame 1 hands the movie its last time, and key frame 2 jumps back to key frame 1, so
        // the last frame holds.
        layer.Keys[1].Param = length;
        layer.Keys[1].Kind = first.Kind;
        layer.Keys[1].Blend = first.Blend;
        layer.Keys[2].Param = length;
        layer.Keys[2].Command = static_cast<uint8_t>(TABMPCommand::Jump);
        layer.Keys[2].Arg1 = 1;
        // The animation takes the picture's size.
        Data->Width = picture->Width();
        Data->Height = picture->Height();
    }
    RefreshHitLayers();
    return loaded;
}

bool TAnimationBMP::LoadImageData(int32_t i, TStream* stream, const std::string& name) {
    // The index is checked against the records before the loader is called.
    if (!stream || i < 0 || i >= Images->Count()) return false;
    return Images->Items[static_cast<size_t>(i)]->LoadImage(stream, name);
}

// The root keeps the first reason of a load; later ones are dropped, and the chain of parents ends
// here.
void TAnimationBMP::LoadFailed(const std::string& reason) {
    if (ErrorText.empty()) ErrorText = reason;
}
