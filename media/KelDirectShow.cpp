/*
 * Puts a movie player behind the script interface. It checks a movie name given by a script, finds
 * the file in one of two folders, and passes playback calls to a TDirectShowPlayer only while
 * Active reports an open movie with the decoder not switched off in the configuration. Record
 * mirrors the position, size, volume, name and state that scripts set, whether or not a movie is
 * open. SaveToStream completes Record from the player and writes it as a fixed-size record, and
 * LoadFromStream reopens the movie and replays the saved settings. PresentOver draws the current
 * video picture onto the back buffer and remembers what it showed, to skip redundant drawing.
 */
#include "media/KelDirectShow.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "foundation/DisplayComponent.h"
#include "foundation/PackLib.h"
#include "foundation/ShiftJis.h"
#include "foundation/SystemConfigLib.h"
#include "platform/ClassLib.h"
#include "platform/FileRoot.h"
#include "platform/FileSystem.h"
#include "platform/LittleEndian.h"

// ---- the record ----

void TDirectShowState::Write(TStream& stream) const {
    // The fields go out in a fixed order into a record of kSize bytes; Read takes them back in the
    // same order, so the two methods must change together.
    TRecordWriter w(kSize);
    w.I32(Left);
    w.I32(Top);
    w.I32(Width);
    w.I32(Height);
    w.Short(FileName, kNameCapacity);
    w.I32(State);
    w.I32(Volume);
    w.I32(Position);
    w.WriteTo(stream);
}

bool TDirectShowState::Read(TStream& stream) {
    std::vector<uint8_t> bytes;
    // A stream too short for a whole record returns false before any field is changed.
    if (!ReadRecordBytes(stream, kSize, bytes)) return false;
    TRecordReader r(bytes);
    Left = r.I32();
    Top = r.I32();
    Width = r.I32();
    Height = r.I32();
    FileName = r.Short(kNameCapacity);
    State = r.I32();
    Volume = r.I32();
    Position = r.I32();
    return true;
}

// ---- names ----

namespace KelDirectShow {

// A name is refused when it starts with a slash or backslash, contains a colon anywhere, or has a
// ".." path segment. For example, "a\\..\\b" and "c:x" fail, while "sub\\clip.mpg" and "..x" pass.
bool SafeName(const std::string& name) {
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return false;
    std::string segment;
    auto parent = [&] { return segment == ".."; };
    for (size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<uint8_t>(name[i]);
        // A Shift-JIS lead byte takes the next byte with it, so a trail byte equal to '\\' is not
        // read as a separator. A lead byte in the last position counts as a byte of its own.
        if (ShiftJis::IsSJISLeadByte(b) && i + 1 < name.size()) {
            segment += name[i];
            segment += name[++i];
            continue;
        }
        if (b == ':') return false;
        if (b == '\\' || b == '/') {
            if (parent()) return false;
            segment.clear();
            continue;
        }
        segment += name[i];
    }
    // The last segment is checked too, so "a\\.." fails though no separator follows it.
    return !parent();
}

}  // namespace KelDirectShow

// ---- the movie object ----

namespace {

bool IsFile(const std::string& hostPath) {
    std::error_code ec;
    // The error_code overload turns a missing path or a failed query into false instead of an
    // exception.
    return !hostPath.empty() && std::filesystem::is_regular_file(hostPath, ec);
}

}  // namespace

TKelDirectShowPlayer::TKelDirectShowPlayer(const TMovieDevices& devices) : Devices(devices) {
    // Close sets the empty state: no movie and a default record.
    Close();
}

TKelDirectShowPlayer::~TKelDirectShowPlayer() = default;

bool TKelDirectShowPlayer::Active() const {
    // A missing configuration counts as decoder enabled; only a configured MovieDecoder of 0 turns
    // the calls off.
    return Movie && (!Devices.Config || Devices.Config->MovieDecoder != 0);
}

void TKelDirectShowPlayer::Close() {
    Movie.reset();
    Record = TDirectShowState{};
}

bool TKelDirectShowPlayer::Open(const std::string& fileName) {
    Close();
    // The old movie is closed before the checks, so a refused name also ends what was playing.
    if ((Devices.Config && Devices.Config->MovieDecoder == 0) || !KelDirectShow::SafeName(fileName)) return false;
    // The folder beside the program first, then the one beside the packs: the last that has the
    // file is taken.
    const std::string relative = "movie\\" + fileName;
    std::string path;
    const std::string here = Devices.Files ? Devices.Files->HostPath(relative) : std::string();
    if (IsFile(here)) path = here;
    std::string base = Devices.Packs ? Devices.Packs->DataPath : std::string();
    // A trailing slash is cut off, but a data path of just "/" is kept.
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    // With no data path, the same file is looked up twice and taken from the program's folder.
    const std::string data = base.empty() ? here : FileSystem::HostPathIn(base, relative);
    if (IsFile(data)) path = data;
    if (path.empty()) return false;
    Movie = std::make_unique<TDirectShowPlayer>(Devices);
    if (!Movie->Open(path)) {
        Movie.reset();
        return false;
    }
    Record.FileName = fileName.substr(0, TDirectShowState::kNameCapacity);
    // The video's own size stands until SetSize or a load sets another.
    Record.Width = Movie->VideoWidth;
    Record.Height = Movie->VideoHeight;
    return true;
}

void TKelDirectShowPlayer::Play() {
    if (Active()) Movie->Play();
}

void TKelDirectShowPlayer::Pause() {
    if (Active()) Movie->Pause();
}

void TKelDirectShowPlayer::Stop() {
    if (Active()) Movie->Stop();
}

void TKelDirectShowPlayer::Seek(int32_t ms) {
    if (Active()) Movie->Seek(ms);
}

void TKelDirectShowPlayer::SetPosition(int32_t left, int32_t top) {
    Record.Left = left;
    Record.Top = top;
    if (Active()) Movie->SetPosition(left, top);
}

void TKelDirectShowPlayer::SetSize(int32_t width, int32_t height) {
    Record.Width = width;
    Record.Height = height;
    if (Active()) Movie->SetSize(width, height);
}

void TKelDirectShowPlayer::SetVolume(int32_t volume) {
    // A negative volume is recorded as 0 but passed to the player as it is.
    Record.Volume = std::max(volume, 0);
    if (Active()) Movie->SetVolume(volume);
}

int32_t TKelDirectShowPlayer::GetState() {
    return Active() ? Movie->GetState() : DirectShowLib::mpsStopped;
}

int32_t TKelDirectShowPlayer::GetPosition() {
    return Active() ? Movie->GetPosition() : 0;
}

int32_t TKelDirectShowPlayer::GetLength() {
    return Active() ? Movie->GetLength() : 0;
}

void TKelDirectShowPlayer::SaveToStream(TStream& stream) {
    // While no movie is active, these read as 0 and mpsStopped.
    Record.Position = GetPosition();
    Record.State = GetState();
    Record.Write(stream);
}

bool TKelDirectShowPlayer::LoadFromStream(TStream& stream) {
    Close();
    TDirectShowState saved;
    if (!saved.Read(stream)) return false;
    // A movie that fails to open does not stop the restore: the setters still fill Record, and the
    // player calls do nothing.
    if (!saved.FileName.empty()) Open(saved.FileName);
    SetPosition(saved.Left, saved.Top);
    SetSize(saved.Width, saved.Height);
    SetVolume(saved.Volume);
    Seek(saved.Position);
    // An unknown saved state leaves the movie as Open left it.
    switch (saved.State) {
        case DirectShowLib::mpsStopped:
            Stop();
            break;
        case DirectShowLib::mpsPaused:
            Pause();
            break;
        case DirectShowLib::mpsPlaying:
            Play();
            break;
        default:
            break;
    }
    // The saved record replaces what the setters and Open produced, so the stored values come back
    // exactly, including a negative volume and the saved size rather than the video's own.
    Record = saved;
    return true;
}

// Returns Hidden once when a shown movie stops being visible, and Nothing after that. Returns
// Unchanged while the movie plays with no new picture since the last draw. Otherwise it draws,
// marks the changed rows, flips and returns Drawn.
TMoviePresent TKelDirectShowPlayer::PresentOver(TDDDD7& display) {
    if (!Active() || !Movie->Visible()) {
        if (!WasShown) return TMoviePresent::Nothing;
        WasShown = false;
        return TMoviePresent::Hidden;
    }
    const uint64_t serial = Movie->PictureSerial();
    // While it plays the engine core presents nothing, so what was drawn last is still there.
    if (WasShown && serial == DrawnSerial && Movie->GetState() == DirectShowLib::mpsPlaying)
        return TMoviePresent::Unchanged;
    // Without a back buffer or a lock, nothing is drawn and WasShown keeps its value, so the next
    // call tries again.
    if (!display.BackBuffer) return TMoviePresent::Nothing;
    TDisplayLock lock;
    if (!display.BackBuffer->Lock(lock)) return TMoviePresent::Nothing;
    const Display::TRowSpan rows = Movie->DrawVideo(lock);
    // Only a non-empty span of rows is marked changed.
    if (rows.Bottom > rows.Top) display.BackBuffer->Changed(rows.Top, rows.Bottom);
    display.BackBuffer->Unlock();
    display.Flip(true);
    WasShown = true;
    DrawnSerial = serial;
    return TMoviePresent::Drawn;
}
