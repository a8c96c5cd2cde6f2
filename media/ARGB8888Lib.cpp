/*
 * Implements the image and its picture I/O: the process-wide serial counter, the unscaled clip,
 * bitmap construction, decoding of BMP, JPEG, PNG and ".argb" bytes, and the copy from the active
 * bitmap into locked 16, 24 and 32-bit surfaces. A load runs in three steps: PictureBytes gets the
 * bytes, DecodePicture turns them into a TDecodedPicture touching nothing else, and TakePicture,
 * on the image, clears it and takes the result or raises. Active always points at Target when one
 * is set and otherwise at OwnedBitmap, and every Clear draws a new serial, so each load, size
 * change or assignment gives the image a new serial.
 */
#include "media/ARGB8888Lib.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "foundation/FileNames.h"
#include "foundation/PackLib.h"
#include "foundation/uDialogMisc.h"
#include "media/ImageCodecLib.h"
#include "media/uARGBSaveFile.h"
#include "platform/ClassLib.h"
#include "platform/Encoding.h"

namespace ARGB8888Lib {

namespace {

// Counts on past 0xFFFFFF; the serial is its low 24 bits, which wrap with it since 2^32 is a
// multiple of 2^24.
std::atomic<uint32_t> SerialCounter{0};

}  // namespace

// fetch_add returns the value before the increment, so after SetNextSerial(s) the first call
// returns s & 0xFFFFFF; a counter at 0xFFFFFF returns 0xFFFFFF, and the next call masks 0x1000000
// to 0.
uint32_t NextSerial() {
    return SerialCounter.fetch_add(1, std::memory_order_relaxed) & 0xFFFFFF;
}

void SetNextSerial(uint32_t serial) {
    SerialCounter.store(serial, std::memory_order_relaxed);
}

// Source edges are cut first, then the destination. Example: source 100x50, rectangle (-10, 0, 40,
// 20) at x = 5 into a destination 30 wide; L < 0 moves X to 15 and L to 0; then X + R - L = 55
// exceeds 30, so R drops by 25 to 15, copying columns 0..14 to x = 15.
bool ClipUnscaled(int32_t& x, int32_t& y, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom,
                  int32_t destWidth, int32_t destHeight, int32_t sourceWidth, int32_t sourceHeight) {
    // 64-bit throughout: positions and rectangles come from scripts and may be anything.
    int64_t X = x, Y = y, L = left, T = top, R = right, B = bottom;
    if (L > R) std::swap(L, R);
    if (T > B) std::swap(T, B);
    // An empty rectangle after ordering, such as left == right, copies nothing.
    if (R - L < 1 || B - T < 1) return true;
    if (L > sourceWidth || T > sourceHeight || R < 0 || B < 0) return true;
    // Moving the source edge inwards moves the destination position by the same amount, so every
    // pixel still lands where it would have without the clip.
    if (L < 0) X -= L, L = 0;
    if (T < 0) Y -= T, T = 0;
    R = std::min<int64_t>(R, sourceWidth);
    B = std::min<int64_t>(B, sourceHeight);
    if (X > destWidth || Y > destHeight || X + R - L < 0 || Y + B - T < 0) return true;
    if (X < 0) L -= X, X = 0;
    if (Y < 0) T -= Y, Y = 0;
    if (X + R - L > destWidth) R -= X + R - L - destWidth;
    if (Y + B - T > destHeight) B -= Y + B - T - destHeight;
    if (R - L < 1 || B - T < 1) return true;
    // Every value now lies within the destination or source size, so the narrowing casts keep them
    // exactly.
    x = static_cast<int32_t>(X), y = static_cast<int32_t>(Y);
    left = static_cast<int32_t>(L), top = static_cast<int32_t>(T);
    right = static_cast<int32_t>(R), bottom = static_cast<int32_t>(B);
    return false;
}

}  // namespace ARGB8888Lib

TBitmap32::TBitmap32(int32_t width, int32_t height) : TBitmap32(width, height, 0u) {}

// Negative sizes become 0, giving an empty pixel store rather than a failed allocation.
TBitmap32::TBitmap32(int32_t width, int32_t height, uint32_t fill)
    : Width(std::max(width, 0)),
      Height(std::max(height, 0)),
      Pixels(static_cast<size_t>(Width) * static_cast<size_t>(Height), fill) {}

// resize(n) on a TPixelStore leaves the new elements unwritten, unlike the constructors above.
std::unique_ptr<TBitmap32> TBitmap32::Unwritten(int32_t width, int32_t height) {
    auto bitmap = std::make_unique<TBitmap32>();
    bitmap->Width = std::max(width, 0);
    bitmap->Height = std::max(height, 0);
    bitmap->Pixels.resize(static_cast<size_t>(bitmap->Width) * static_cast<size_t>(bitmap->Height));
    return bitmap;
}

// Only the alpha byte is replaced; colour bytes stay. Setting SourceBits to 32 makes a second call
// do nothing.
void TBitmap32::ConvertTo32(uint8_t alpha) {
    if (SourceBits == 32) return;
    const uint32_t a = static_cast<uint32_t>(alpha) << 24;
    for (uint32_t& p : Pixels)
        p = (p & 0xFFFFFF) | a;
    SourceBits = 32;
}

namespace {

// The transparency scan of a bitmap: the AND of all pixels has an alpha byte below 255 exactly
// when some pixel is not opaque; the scan stops after the first row that shows it.
bool ScanBitmap(const TBitmap32& bitmap) {
    // Starting from 0xFF000000 keeps only the alpha bits in the AND; an empty bitmap leaves it
    // untouched and counts as opaque. The check sits in the row loop, so a whole row is always
    // scanned.
    uint32_t all = 0xFF000000;
    for (int32_t y = 0; y < bitmap.Height && (all >> 24) == 0xFF; ++y) {
        const uint32_t* row = bitmap.ScanLine(y);
        for (int32_t x = 0; x < bitmap.Width; ++x)
            all &= row[x];
    }
    return (all >> 24) != 0xFF;
}

// The container type is read but not used; a null result (a type the reader does not know) becomes
// an Empty outcome in DecodePicture.
std::unique_ptr<TBitmap32> ReadArgb(const uint8_t* data, size_t size) {
    TMemoryStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
    uint8_t type = 0;
    auto bitmap = uARGBSaveFile::LoadARGBSaveData(&stream, type);
    if (bitmap) bitmap->SourceBits = 32;  // the container's alpha stays as it came
    return bitmap;
}

std::unique_ptr<TBitmap32> ReadPicture(const uint8_t* data, size_t size, const std::string& ext) {
    using namespace ImageCodecLib;
    if (ext == ".bmp") {
        auto bitmap = DecodeBmp(data, size);
        // ConvertTo32 makes a BMP of fewer than 32 bits opaque and leaves a 32-bit BMP's alpha as
        // it came.
        bitmap->ConvertTo32(255);
        return bitmap;
    }
    // JPEG and PNG pictures without alpha come with their alpha bytes already opaque.
    std::unique_ptr<TBitmap32> bitmap;
    if (ext == ".jpg") {
        bitmap = DecodeJpeg(data, size, TJpegOutput::Colour, 255);
        bitmap->SourceBits = 32;
        return bitmap;
    }
    if (ext == ".png") {
        // Four bytes other than the start of the signature are a prefix to skip.
        static constexpr uint8_t signature[4] = {0x89, 0x50, 0x4E, 0x47};
        // This throw is caught in DecodePicture as a Failed outcome.
        if (size < 4) throw ECodecError("PNG: no signature");
        // When the first 4 bytes are not the PNG signature, they are taken as a prefix and the
        // decoder starts after them.
        if (std::memcmp(data, signature, 4) != 0) data += 4, size -= 4;
        bitmap = DecodePng(data, size, 255);
        bitmap->SourceBits = 32;
        return bitmap;
    }
    // Reached for a listed extension other than ".bmp", ".jpg" and ".png".
    return ReadArgb(data, size);
}

}  // namespace

namespace ARGB8888Lib {

std::span<const uint8_t> PictureBytes(TStream& stream, const std::string& ext, std::vector<uint8_t>& storage) {
    if (!FileNames::IsOneOf(ext, FileNames::kPictureExtensionsWithArgb)) return {};
    // JPEG and ".argb" are read from the stream's first byte whatever its position; BMP and PNG
    // from where it stands.
    if (ext == ".jpg" || ext == ".argb") stream.SetPosition(0);
    // end is at least start, so a position past the stream's size yields no bytes instead of a
    // negative length.
    const int64_t start = stream.Position(), end = std::max(start, stream.Size());
    stream.SetPosition(end);
    // The span points into the memory stream's own buffer and is valid only as long as that stream
    // and its memory are unchanged.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream))
        return {memory->Memory() + start, static_cast<size_t>(end - start)};
    stream.SetPosition(start);
    storage.resize(static_cast<size_t>(end - start));
    // After the read the stream stands at its end, as in the memory-stream branch.
    stream.ReadBuffer(storage.data(), static_cast<int64_t>(storage.size()));
    return storage;
}

TDecodedPicture DecodePicture(const uint8_t* data, size_t size, const std::string& ext) {
    TDecodedPicture d;
    if (!FileNames::IsOneOf(ext, FileNames::kPictureExtensionsWithArgb)) return d;
    try {
        // Exceptions are caught here so that DecodePicture can run on a worker thread and report
        // its failure only through the outcome.
        d.Bitmap = ReadPicture(data, size, ext);
    } catch (const ImageCodecLib::EJpegHeaderError&) {
        // Only a JPEG file is refused so; a JPEG inside a container fails its load.
        d.Outcome = ext == ".jpg" ? TDecodedPicture::TOutcome::Refused : TDecodedPicture::TOutcome::Failed;
        return d;
    } catch (const std::exception&) {  // damaged picture, short data, no memory
        d.Outcome = TDecodedPicture::TOutcome::Failed;
        return d;
    }
    if (!d.Bitmap) return d;  // a container of an unknown type
    d.Outcome = TDecodedPicture::TOutcome::Loaded;
    // The transparency scan runs with the decode, so TakePicture only copies its answer.
    d.Transparent = ScanBitmap(*d.Bitmap);
    return d;
}

}  // namespace ARGB8888Lib

TARGB8888::TARGB8888() {
    // Clear gives the new image its serial and, with no owned bitmap, Transparent = true.
    Clear();
}

TARGB8888::~TARGB8888() {
    Clear();
}

// The Interlace link is not touched here and survives Clear, SetSize and loads.
void TARGB8888::Clear() {
    OwnedBitmap.reset();
    Target = nullptr;
    Active = nullptr;
    OnSetTime = nullptr;
    OnIsTransparent = nullptr;
    Serial = ARGB8888Lib::NextSerial();
    // Called after OwnedBitmap is reset, so it always sets Transparent to true.
    ScanTransparency();
}

void TARGB8888::SetSize(int32_t width, int32_t height, uint32_t fill) {
    // Clear first drops any target, so the new bitmap becomes the active one.
    Clear();
    OwnedBitmap = std::make_unique<TBitmap32>(width, height, fill);
    Active = OwnedBitmap.get();
    ScanTransparency();
}

void TARGB8888::SetTarget(TBitmap32* bitmap) {
    Target = bitmap;
    // Neither the serial nor Transparent changes: a caller that shows new pixels calls Changed.
    Active = bitmap ? bitmap : OwnedBitmap.get();
}

void TARGB8888::Assign(const TARGB8888* image) {
    if (!image) return;
    // Copied before clearing, so that an image can be assigned to itself.
    std::unique_ptr<TBitmap32> copy = image->Active ? std::make_unique<TBitmap32>(*image->Active) : nullptr;
    // IsTransparent is asked, so an OnIsTransparent answer of the source is frozen into this
    // image's plain flag, since Clear drops this image's events.
    const bool transparent = image->IsTransparent();
    Clear();
    OwnedBitmap = std::move(copy);
    Active = OwnedBitmap.get();
    Transparent = transparent;
}

void TARGB8888::AssignBitmap(const TBitmap32* bitmap) {
    if (!bitmap) return;
    auto copy = std::make_unique<TBitmap32>(*bitmap);
    // The conversion is applied to the copy only; the caller's bitmap keeps its SourceBits.
    copy->ConvertTo32(255);
    Clear();
    OwnedBitmap = std::move(copy);
    Active = OwnedBitmap.get();
    ScanTransparency();
}

bool TARGB8888::IsTransparent() const {
    // An installed event overrides the stored flag entirely.
    return OnIsTransparent ? OnIsTransparent() : Transparent;
}

void TARGB8888::Changed() {
    Serial = ARGB8888Lib::NextSerial();
}

// The owned bitmap is scanned; a target does not count.
void TARGB8888::ScanTransparency() {
    Transparent = !OwnedBitmap || ScanBitmap(*OwnedBitmap);
}

void TARGB8888::ShiftFill(int32_t dx, int32_t dy, uint32_t color) {
    if (!Active) return;
    // The copy is a separate image, so the fill below cannot overwrite the pixels still to be
    // drawn back.
    TARGB8888 copy;
    copy.Assign(this);
    FillRect(0, 0, Width(), Height(), color);
    copy.Draw(this, dx, dy, 0, 0, Width(), Height());
}

bool TARGB8888::LoadFromStream(TStream* stream, const std::string& name, const TDialogHost& notices) {
    if (!stream) return false;
    const std::string ext = FileNames::ExtensionOf(name);
    std::vector<uint8_t> storage;
    std::span<const uint8_t> bytes;
    try {
        bytes = ARGB8888Lib::PictureBytes(*stream, ext, storage);
    } catch (const std::exception&) {  // a stream that cannot be read
        // The image is cleared before the throw, so a failed read never leaves the old picture.
        Clear();
        throw EImageLoadError(name + "の読み込みに失敗しました"_sj);
    }
    return TakePicture(ARGB8888Lib::DecodePicture(bytes.data(), bytes.size(), ext), name, notices);
}

bool TARGB8888::TakePicture(TDecodedPicture picture, const std::string& name, const TDialogHost& notices) {
    // Clearing first means every outcome, Refused and Failed included, leaves the image empty with
    // a new serial unless a picture is taken.
    Clear();
    switch (picture.Outcome) {
        case TDecodedPicture::TOutcome::Loaded:
            OwnedBitmap = std::move(picture.Bitmap);
            Active = OwnedBitmap.get();
            Transparent = picture.Transparent;
            break;
        case TDecodedPicture::TOutcome::Refused:
            // Not an error of the load: the user is told in a message box, and the image stays empty.
            uDialogMisc::ShowDialog1(notices, "", "規格外のJPEGを読み込みました。読み込みを中断します。"_sj, "OK",
                                     nullptr);
            break;
        case TDecodedPicture::TOutcome::Failed:
            // The image is already cleared, so the error leaves it empty.
            throw EImageLoadError(name + "の読み込みに失敗しました"_sj);
        case TDecodedPicture::TOutcome::Empty:
            break;
    }
    return true;
}

bool TARGB8888::LoadFromFile(const TPackSet& packs, const std::string& name, const TDialogHost& notices) {
    std::unique_ptr<TMemoryStream> stream = packs.LoadFile(name);
    // A file the pack set cannot supply returns false without touching the image.
    if (!stream) return false;
    return LoadFromStream(stream.get(), name, notices);
}

bool TARGB8888::SaveToStream(TStream* stream) const {
    if (!stream || !Active) return false;
    try {
        // Encoding completes into a string before anything is written, so an encoding error writes
        // nothing; a failing write may leave part of the file.
        const std::string bytes = ImageCodecLib::EncodeBmp32(*Active);
        stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TARGB8888::SaveToJpegStream(TStream* stream, int32_t quality) const {
    if (!stream || !Active) return false;
    try {
        const std::string bytes = ImageCodecLib::EncodeJpeg(*Active, quality);
        stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Pixel formats of the surfaces. Every column of the rectangle is moved, in every format: a screen
// whose width is not a multiple of 4 (or 2) keeps its right edge.
bool TARGB8888::TransferToSurface(const TSurfaceDesc& desc, int32_t x, int32_t y, int32_t left, int32_t top,
                                  int32_t right, int32_t bottom) const {
    // Every exit returns true; a missing bitmap, surface, unknown depth or empty clip simply
    // writes nothing.
    if (!Active || !desc.Surface) return true;
    if (ARGB8888Lib::ClipUnscaled(x, y, left, top, right, bottom, desc.Width, desc.Height, Width(), Height()))
        return true;
    enum class TFormat { R5G6B5, X1R5G5B5, R8G8B8, A8R8G8B8 } format;
    int32_t bytesPerPixel = 0;
    const int32_t columns = right - left;
    switch (desc.RGBBitCount) {
        case 16:
            // Any 16-bit green mask other than 0x7E0 is treated as 5-5-5.
            format = desc.GBitMask == 0x7E0 ? TFormat::R5G6B5 : TFormat::X1R5G5B5;
            bytesPerPixel = 2;
            break;
        case 24:
            format = TFormat::R8G8B8;
            bytesPerPixel = 3;
            break;
        case 32:
            format = TFormat::A8R8G8B8;
            bytesPerPixel = 4;
            break;
        default:
            return true;
    }
    int32_t h = bottom - top;
    if (columns < 1 || h < 1) return true;

    uint8_t* dst = desc.Surface + static_cast<ptrdiff_t>(y) * desc.Pitch + static_cast<ptrdiff_t>(x) * bytesPerPixel;
    int32_t sourceRow = top;
    ptrdiff_t pitch = desc.Pitch;
    int32_t rowStep = 1;
    // A first row outside the field is skipped, then every other row is written. Example: y = 3,
    // Field 0, h = 5: the skip gives h = 4 and source row top + 1, then h = (4 + 1) / 2 = 2,
    // writing surface rows 4 and 6.
    if (Interlace) {
        if (Interlace->Skips(y)) {
            --h;
            ++sourceRow;
            dst += pitch;
        }
        h = (h + 1) / 2;
        pitch *= 2;
        rowStep = 2;
    }
    for (int32_t i = 0; i < h; ++i, sourceRow += rowStep, dst += pitch) {
        const uint32_t* src = Active->ScanLine(sourceRow) + left;
        switch (format) {
            case TFormat::R5G6B5:
                for (int32_t j = 0; j < columns; ++j) {
                    const uint32_t c = src[j];
                    // Keeps the top 5 bits of red, 6 of green and 5 of blue, packed as
                    // RRRRRGGGGGGBBBBB.
                    const auto v =
                        static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
                    std::memcpy(dst + 2 * j, &v, 2);
                }
                break;
            case TFormat::X1R5G5B5:
                for (int32_t j = 0; j < columns; ++j) {
                    const uint32_t c = src[j];
                    // The same as 5-6-5 but with 5 green bits and the top bit left 0.
                    const auto v =
                        static_cast<uint16_t>(((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F));
                    std::memcpy(dst + 2 * j, &v, 2);
                }
                break;
            case TFormat::R8G8B8:
                for (int32_t j = 0; j < columns; ++j) {
                    const uint32_t c = src[j];
                    // Bytes are stored blue, green, red, the order of a 24-bit surface; alpha is
                    // dropped.
                    dst[3 * j] = static_cast<uint8_t>(c);
                    dst[3 * j + 1] = static_cast<uint8_t>(c >> 8);
                    dst[3 * j + 2] = static_cast<uint8_t>(c >> 16);
                }
                break;
            case TFormat::A8R8G8B8:
                for (int32_t j = 0; j < columns; ++j) {
                    // Alpha is forced to 255, so surface pixels are always opaque.
                    const uint32_t v = src[j] | 0xFF000000;
                    std::memcpy(dst + 4 * j, &v, 4);
                }
                break;
        }
    }
    return true;
}
