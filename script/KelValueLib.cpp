/*
 * Keeps script variables as arrays of up to four dimensions of integers, texts or object names, in
 * three tables searched local, game, then system. A TValue holds records in a list whose positions
 * are their indexes and finds them through an open-addressing index keyed by level and name hash;
 * per-level record counts and version numbers let a memo of a found record be reused until its
 * level changes. Local records above a subroutine's level are detached when it returns, and plain
 * ones are kept as spares, so declaring the same frame again reuses them and restores the level's
 * version. Tables save as counted records followed by each array's elements, and TKelVariables
 * splits index lists and evaluates the indexes through its evaluator.
 */
#include "script/KelValueLib.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <utility>

#include "foundation/ErrorLogLib.h"
#include "foundation/ShiftJis.h"
#include "foundation/StreamStrings.h"
#include "foundation/TextValues.h"
#include "platform/Encoding.h"
#include "platform/LittleEndian.h"
#include "script/KelCalculationLib.h"
#include "script/KelTextCache.h"

namespace {

// Each message is logged followed by a variable name; the function that uses it shows which
// failure it stands for.
const std::string& MsgReadLocked() {
    return "変数に読み込みロックがかかっています:"_sj;
}
const std::string& MsgReadOutside() {
    return "範囲外の配列を読み込もうとしました:"_sj;
}
const std::string& MsgUndeclared() {
    return "変数が宣言されていません:"_sj;
}
const std::string& MsgWriteLocked() {
    return "変数に書き込みロックがかかっています:"_sj;
}
const std::string& MsgWriteOutside() {
    return "範囲外の配列に書き込もうとしました:"_sj;
}
const std::string& MsgUndefined() {
    return "未定義の変数："_sj;
}
const std::string& MsgCreateFailed() {
    return "Objectの生成に失敗しました："_sj;
}
const std::string& MsgFreeFailed() {
    return "Objectの解放に失敗しました："_sj;
}
const std::string& MsgTooManyDims() {
    return "配列の次元が多すぎます:"_sj;
}
const std::string& MsgTooLarge() {
    return "配列の要素数が多すぎます:"_sj;
}

// The smallest record of a table stream: levels, flags, hash, type, reference flag, owner number
// and two empty names.
constexpr int64_t kMinRecordBytes = 2 + 2 + 4 + 1 + 1 + 4 + 2 + 2;

// The fields of a table stream, with the stream strings of the names.
class TFieldReader : public TStreamReader {
public:
    using TStreamReader::TStreamReader;
    // Str reads nothing once Ok is false and returns an empty text, so several fields can be read
    // before Ok is tested once.
    std::string Str() {
        std::string s;
        if (Ok && !StreamStrings::ReadStreamString(&S, s)) Ok = false;
        return s;
    }
};

// Lead bytes of two-byte Shift-JIS characters.
bool IsLead(uint8_t b) {
    return ShiftJis::IsSJISLeadByte(b);
}

}  // namespace

namespace KelValueLib {

// A weighted sum of the lowered bytes, each weighted by its position counted from 1, modulo 256.
// For "Ab": 97 * 1 + 98 * 2 = 293, the same as for "aB" or "AB".
uint32_t NameHash(std::string_view name) {
    // Same as TextValues::WeightedSum of ClassLib::LowerAscii(name), without building the string.
    uint32_t sum = 0;
    size_t i = 0;
    // Names are mostly ASCII, where no byte is a lead byte and a letter is lowered by setting 0x20.
    for (; i < name.size(); ++i) {
        const uint32_t b = static_cast<uint8_t>(name[i]);
        // From the first byte at or above 0x80 the slower loop takes over, as only there can lead
        // and trail bytes appear.
        if (b >= 0x80) break;
        // b - 'A' < 26u holds only for 'A' to 'Z': for smaller bytes the unsigned subtraction
        // wraps to a large number.
        sum += (b | (b - 'A' < 26u ? 0x20u : 0u)) * static_cast<uint32_t>((i + 1) & 255);
    }
    bool trail = false;
    for (; i < name.size(); ++i) {
        auto b = static_cast<uint8_t>(name[i]);
        // A trail byte is weighted unchanged even when it lies in the range 'A' to 'Z', so the
        // second byte of a two-byte character is never lowered.
        if (trail) {
            trail = false;
        } else if (IsLead(b)) {
            trail = true;
        } else if (b >= 'A' && b <= 'Z') {
            b = static_cast<uint8_t>(b + 32);
        }
        // The weight wraps: the 256th byte weighs 0 and the 257th weighs 1.
        sum += static_cast<uint32_t>(b) * static_cast<uint32_t>((i + 1) & 255);
    }
    return sum;
}

// Compares the way NameHash hashes: ASCII letters match in either case, trail bytes only exactly;
// names of different lengths never match.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (EqualBytes(a.data(), b.data(), a.size())) return true;  // the usual case: the name spelt as declared
    bool trail = false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<uint8_t>(a[i]);
        auto y = static_cast<uint8_t>(b[i]);
        if (trail) {
            trail = false;
            if (x != y) return false;
            continue;
        }
        // Equal so far, so a lead byte here is a lead byte in both.
        if (IsLead(x)) trail = true;
        if (x >= 'A' && x <= 'Z') x = static_cast<uint8_t>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<uint8_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Any text that does not read as a 32-bit integer, with an optional $ or 0x prefix, gives 0.
int32_t StrToIntDef0(std::string_view text) {
    int64_t v = 0;
    return TextValues::TryStrToInt(text, 32, TextValues::THexPrefix::DollarOr0x, v) ? static_cast<int32_t>(v) : 0;
}

const std::string& TooManyIndexesMessage() {
    return MsgTooManyDims();
}

}  // namespace KelValueLib

// ---- arrays ----

int64_t TValueArrayCustom::CheckedCount(int32_t d0, int32_t d1, int32_t d2, int32_t d3) {
    // Returns the element count of the four dimensions, or -1 for any negative dimension or a
    // count above kMaxElements; a zero dimension gives 0, and 10 by 20 by 1 by 1 gives 200.
    const int32_t dims[4] = {d0, d1, d2, d3};
    for (int32_t d : dims)
        if (d < 0) return -1;
    int64_t product = 1;
    for (int32_t d : dims) {
        product *= d;  // at most kMaxElements * 2^31: no overflow
        if (product > KelValueLib::kMaxElements) return -1;
    }
    return product;
}

void TValueArrayCustom::SetDimensions(int32_t d0, int32_t d1, int32_t d2, int32_t d3) {
    int64_t count = CheckedCount(d0, d1, d2, d3);
    // A refused count leaves the dimensions and elements as they were.
    if (count < 0) return;
    Dims = {d0, d1, d2, d3};
    SetLength(static_cast<int32_t>(count));
}

int64_t TValueArrayCustom::FlatIndex(int32_t i0, int32_t i1, int32_t i2, int32_t i3) const {
    // Index 0 varies fastest: with dimensions 3, 4, 1, 1 the indexes 2, 1, 0, 0 give 2 + 1 * 3 =
    // 5. No index is checked against its own dimension; the element methods test only the flat
    // result against Count, and -1 marks an empty array or an overflow.
    if (Count <= 0) return -1;
    // With a count above zero every dimension is at least 1 and every partial product is at most
    // the count, so the terms stay far inside 64 bits; the checks guard fields set by hand.
    int64_t step = 1, flat = 0;
    const int32_t idx[4] = {i0, i1, i2, i3};
    for (int k = 0; k < 4; ++k) {
        int64_t term;
        if (__builtin_mul_overflow(static_cast<int64_t>(idx[k]), step, &term)) return -1;
        if (__builtin_add_overflow(flat, term, &flat)) return -1;
        if (k < 3 && __builtin_mul_overflow(step, static_cast<int64_t>(Dims[static_cast<size_t>(k)]), &step)) return -1;
    }
    return flat;
}

// Writes the four dimensions and the count before the elements, the layout LoadFromStream reads
// back.
void TValueArrayCustom::SaveToStream(TStream& stream) const {
    for (int32_t d : Dims)
        LittleEndian::Write32(stream, static_cast<uint32_t>(d));
    LittleEndian::Write32(stream, static_cast<uint32_t>(Count));
    SaveElements(stream);
}

bool TValueArrayCustom::LoadFromStream(TStream& stream) {
    TFieldReader r(stream);
    std::array<int32_t, 4> dims;
    for (int32_t& d : dims)
        d = r.I32();
    int32_t count = r.I32();
    if (!r.Ok) return false;
    // A saved array always holds the product of its dimensions; anything else is damage.
    int64_t expected = CheckedCount(dims[0], dims[1], dims[2], dims[3]);
    if (expected < 0 || expected != count) return false;
    const int64_t minBytes = ElementType == TCalcValueType::Integer ? 4 : 2;
    // Each element takes at least 4 bytes as an integer or 2 as a stream string, so a count the
    // rest of the stream cannot hold is refused before any storage is made: 40 bytes left admit at
    // most 10 integers.
    if (count > stream.Remaining() / minBytes) return false;
    // Dims changes only after every check has passed.
    Dims = dims;
    return LoadElements(stream, count);
}

void TValueArrayInteger::SetLength(int32_t count) {
    // A negative count is taken as 0; kept elements stay and new ones are 0.
    count = std::max(count, 0);
    Items.resize(static_cast<size_t>(count), 0);
    Count = count;
}

bool TValueArrayInteger::ReadElement(int64_t flat, TCalcValue& value) const {
    if (flat < 0 || flat >= Count) return false;
    int32_t v = Items[static_cast<size_t>(flat)];
    // In place: the value's text keeps its buffer.
    char digits[16];
    // Sixteen bytes hold any int32; the longest, -2147483648, has 11 characters.
    auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    value.Type = TCalcValueType::Integer;
    value.Value = v;
    // Appended to the emptied text rather than assigned: the short copy costs less than the
    // general replace that assign makes.
    value.Text.clear();
    value.Text.append(digits, static_cast<size_t>(end - digits));
    return true;
}

bool TValueArrayInteger::WriteElement(int64_t flat, const TCalcValue& value) {
    if (flat < 0 || flat >= Count) return false;
    // Only the integer field is stored; the value's text is ignored.
    Items[static_cast<size_t>(flat)] = value.Value;
    return true;
}

void TValueArrayInteger::SaveElements(TStream& stream) const {
    for (int32_t v : Items)
        LittleEndian::Write32(stream, static_cast<uint32_t>(v));
}

bool TValueArrayInteger::LoadElements(TStream& stream, int32_t count) {
    TFieldReader r(stream);
    std::vector<int32_t> items(static_cast<size_t>(count));
    for (int32_t& v : items)
        v = r.I32();
    if (!r.Ok) return false;
    Items = std::move(items);
    Count = count;
    return true;
}

void TValueArrayString::SetLength(int32_t count) {
    count = std::max(count, 0);
    // New elements are empty texts.
    Items.resize(static_cast<size_t>(count));
    Count = count;
}

bool TValueArrayString::ReadElement(int64_t flat, TCalcValue& value) const {
    if (flat < 0 || flat >= Count) return false;
    const std::string& s = Items[static_cast<size_t>(flat)];
    // The number read from the text comes along: "12" reads as 12, a text that is no number as 0.
    value = TCalcValue::String(s, KelValueLib::StrToIntDef0(s));
    return true;
}

bool TValueArrayString::WriteElement(int64_t flat, const TCalcValue& value) {
    if (flat < 0 || flat >= Count) return false;
    // Only the text is stored; its number is derived again on each read.
    Items[static_cast<size_t>(flat)] = value.Text;
    return true;
}

void TValueArrayString::SaveElements(TStream& stream) const {
    for (const std::string& s : Items)
        StreamStrings::WriteStreamString(&stream, s);
}

bool TValueArrayString::LoadElements(TStream& stream, int32_t count) {
    TFieldReader r(stream);
    std::vector<std::string> items(static_cast<size_t>(count));
    for (std::string& s : items) {
        s = r.Str();
        if (!r.Ok) return false;
    }
    Items = std::move(items);
    Count = count;
    return true;
}

// An owning array, with reference 0, creates and frees its objects through the callbacks; a
// reference array only stores names.
TValueArrayObject::TValueArrayObject(std::string name, std::string className, uint8_t reference, int32_t ownerNumber,
                                     const TObjectVariableCallbacks& callbacks)
    : TValueArrayCustom(std::move(name), TCalcValueType::Object), Callbacks(callbacks) {
    ClassName = std::move(className);
    Reference = reference;
    OwnerNumber = ownerNumber;
}

TValueArrayObject::~TValueArrayObject() {
    // Shrinking to 0 frees every object an owning array created.
    SetLength(0);
}

std::string TValueArrayObject::ElementName(int32_t k) const {
    // Owner number, underscore, array name, comma, element number: owner 2, array "arr", element 3
    // gives "2_arr,3".
    return std::to_string(OwnerNumber) + "_" + Name + "," + std::to_string(k);
}

void TValueArrayObject::SetLength(int32_t count) {
    count = std::max(count, 0);
    const int32_t old = static_cast<int32_t>(Items.size());
    // Dropped elements are freed in index order, each failure logged with the element's name,
    // before the storage shrinks.
    if (count < old) {
        for (int32_t k = count; k < old; ++k) {
            std::string& item = Items[static_cast<size_t>(k)];
            if (Reference == 0 && Callbacks.Free && !Callbacks.Free(ClassName, Name, item) && Callbacks.Log)
                Callbacks.Log->ErrorLog(MsgFreeFailed() + item);
            item.clear();
        }
        Items.resize(static_cast<size_t>(count));
    } else if (count > old) {
        Items.resize(static_cast<size_t>(count));
        if (Reference == 0) {
            for (int32_t k = old; k < count; ++k) {
                std::string& item = Items[static_cast<size_t>(k)];
                item = ElementName(k);
                if (Callbacks.Create && !Callbacks.Create(ClassName, Name, item) && Callbacks.Log)
                    Callbacks.Log->ErrorLog(MsgCreateFailed() + item);
            }
        }
    }
    Count = count;
}

bool TValueArrayObject::ReadElement(int64_t flat, TCalcValue& value) const {
    if (flat < 0 || flat >= Count) return false;
    value = TCalcValue::Object(Items[static_cast<size_t>(flat)]);
    return true;
}

bool TValueArrayObject::WriteElement(int64_t flat, const TCalcValue& value) {
    if (flat < 0 || flat >= Count) return false;
    // Stores the name only: no object is created or freed, even in an owning array.
    Items[static_cast<size_t>(flat)] = value.Text;
    return true;
}

void TValueArrayObject::SaveElements(TStream& stream) const {
    for (const std::string& item : Items) {
        StreamStrings::WriteStreamString(&stream, item);
        // For owning arrays the Save callback writes the object's own data after its name;
        // LoadElements reads both back in the same order.
        if (Reference == 0 && Callbacks.Save) Callbacks.Save(stream, ClassName, Name, item);
    }
}

bool TValueArrayObject::LoadElements(TStream& stream, int32_t count) {
    // The storage takes the count directly: the objects come from the load callback, not from
    // SetLength. On damage only the elements whose loads ran to the end are kept, so that freeing
    // the array frees exactly the objects that were loaded.
    TFieldReader r(stream);
    Items.assign(static_cast<size_t>(count), std::string());
    Count = count;
    for (int32_t k = 0; k < count; ++k) {
        std::string name = r.Str();
        bool ok = r.Ok;
        if (ok) {
            Items[static_cast<size_t>(k)] = std::move(name);
            if (Reference == 0 && Callbacks.Load) {
                try {
                    const std::string& item = Items[static_cast<size_t>(k)];
                    // The load callback reads the object's data that SaveElements wrote after the
                    // name; a stream error there counts as damage.
                    Callbacks.Load(stream, ClassName, Name, item);
                } catch (const EStreamError&) {
                    ok = false;
                }
            }
        }
        if (!ok) {
            // Elements 0 to k-1 stay; element k is dropped, including a name whose object load
            // failed.
            Items.resize(static_cast<size_t>(k));
            Count = k;
            return false;
        }
    }
    return true;
}

// ---- one table ----

namespace {
// The source of the tables' level versions: every number is given once.
std::atomic<uint64_t> VersionSource{0};
// Numbers start at 1 and each call gets a new one; memos compare them only for equality.
uint64_t FreshVersion() {
    return VersionSource.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

TValue::TValue(const TObjectVariableCallbacks& callbacks) : Callbacks(callbacks) {
    ResetVersions();
}

// Every level gets one new number, so every memo taken before no longer matches.
void TValue::ResetVersions() {
    OtherVersion = FreshVersion();
    LevelVersions.fill(OtherVersion);
}

TValue::~TValue() {
    Clear();
}

namespace {
// At most 32 detached records are kept for reuse; further ones are freed.
constexpr size_t kSpareRecords = 32;
}  // namespace

// The level, cut to 16 bits, fills the upper half and the name hash the lower: level 3 with hash
// 0x10 gives 0x0000000300000010, and level -1 puts 0xFFFF above the hash.
uint64_t TValue::Key(int32_t level, uint32_t hash) {
    return (static_cast<uint64_t>(static_cast<uint16_t>(level)) << 32) | hash;
}

// Logs only while error reporting is on and a log is set; the message is followed directly by the
// name.
void TValue::Report(std::string_view message, std::string_view name) const {
    if (ErrorReport && Callbacks.Log) Callbacks.Log->ErrorLog(std::string(message) + std::string(name));
}

// Null for any index outside the list, so a failed FindIndex of -1 gives null.
TValueData* TValue::Items(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return List[static_cast<size_t>(index)].get();
}

void TValue::Append(std::unique_ptr<TValueData> record, bool resumes) {
    // Any other append breaks the retired frame, since the list no longer lines up with its
    // records.
    if (!resumes) Retired.Valid = false;
    // The list grows in steps of 64 records.
    if (List.size() == List.capacity()) List.reserve((List.size() / 64 + 1) * 64);
    // Position always equals the list index; FindIndex returns it.
    record->Position = Count();
    // Records without an array are not indexed, so FindIndex never finds them.
    if (record->ArrayData) Index.Get(Key(record->Level, record->Hash)).push_back(record.get());
    CountAtLevel(record->Level, 1);
    List.push_back(std::move(record));
}

std::unique_ptr<TValueData> TValue::Detach(int32_t index) {
    Retired.Valid = false;
    std::unique_ptr<TValueData> record = std::move(List[static_cast<size_t>(index)]);
    List.erase(List.begin() + index);
    // Every later record moves down one place and is renumbered, so the cost grows with the
    // records after the index.
    for (size_t i = static_cast<size_t>(index); i < List.size(); ++i)
        List[i]->Position = static_cast<int32_t>(i);
    if (record->ArrayData) {
        if (auto* bucket = Index.Find(Key(record->Level, record->Hash)))
            bucket->erase(std::find(bucket->begin(), bucket->end(), record.get()));
    }
    // The level's version changes, so memos of this level stop matching.
    CountAtLevel(record->Level, -1);
    return record;
}

// Returns the bucket for a key, adding an empty one when the key is missing.
std::vector<TValueData*>& TValue::TRecordIndex::Get(uint64_t key) {
    if (std::vector<TValueData*>* found = Find(key)) return *found;
    // The table stays at most half full: adding a 33rd key to 64 slots rebuilds it.
    if ((Used + 1) * 2 > Slots.size()) {
        // Slots whose records are all gone are dropped here.
        std::vector<TSlot> old = std::move(Slots);
        size_t live = 0;
        for (const TSlot& slot : old)
            live += slot.Used && !slot.Records.empty();
        size_t size = 64;
        // The new size is a power of two, at least 64 and at least four times the live keys plus
        // one: 40 live keys need 164, giving 256.
        while (size < (live + 1) * 4)
            size *= 2;
        Slots.clear();
        Slots.resize(size);
        // With a power-of-two size the mask takes the remainder.
        Mask = size - 1;
        Used = 0;
        for (TSlot& slot : old) {
            if (!slot.Used || slot.Records.empty()) continue;
            size_t i = Mix(slot.Key) & Mask;
            // Linear probing: the first free slot after the home slot, wrapping at the end.
            while (Slots[i].Used)
                i = (i + 1) & Mask;
            Slots[i] = std::move(slot);
            ++Used;
        }
    }
    size_t i = Mix(key) & Mask;
    while (Slots[i].Used)
        i = (i + 1) & Mask;
    Slots[i].Used = true;
    Slots[i].Key = key;
    // A new key starts with an empty bucket.
    Slots[i].Records.clear();
    ++Used;
    return Slots[i].Records;
}

int32_t TValue::FindIndex(std::string_view name, int32_t level) const {
    return FindIndex(name, KelValueLib::NameHash(name), level);
}

// Levels from 0 up to kCountedLevels are counted one by one with their own versions; any other
// level is pooled into UncountedRecords and changes OtherVersion.
void TValue::CountAtLevel(int32_t level, int32_t change) {
    if (level < 0 || level >= kCountedLevels) {
        UncountedRecords += change;
        OtherVersion = FreshVersion();
        return;
    }
    const auto l = static_cast<size_t>(level);
    // The counts grow to the highest level used.
    if (LevelRecords.size() <= l) LevelRecords.resize(l + 1, 0);
    LevelRecords[l] += change;
    LevelVersions[l] = FreshVersion();
}

int32_t TValue::FindIndex(std::string_view name, uint32_t hash, int32_t level) const {
    if (level < INT16_MIN || level > INT16_MAX) return -1;  // no record carries such a level
    // The local table is asked at every level before the game table; most levels hold nothing.
    if (level >= 0 && level < kCountedLevels &&
        (static_cast<size_t>(level) >= LevelRecords.size() || LevelRecords[static_cast<size_t>(level)] == 0))
        return -1;
    const std::vector<TValueData*>* bucket = Index.Find(Key(level, hash));
    if (!bucket) return -1;
    // The bucket holds the records of this level and hash; SameName settles which one, if any,
    // carries the name.
    for (const TValueData* record : *bucket)
        if (KelValueLib::SameName(record->ArrayData->Name, name)) return record->Position;
    return -1;
}

bool TValue::Declare(std::string_view name, std::string_view className, int32_t d0, int32_t d1, int32_t d2, int32_t d3,
                     int32_t level, TCalcValueType type, uint16_t flags, uint8_t reference) {
    return Declare(name, KelValueLib::NameHash(name), className, d0, d1, d2, d3, level, type, flags, reference) !=
           nullptr;
}

TValueData* TValue::Declare(std::string_view name, uint32_t hash, std::string_view className, int32_t d0, int32_t d1,
                            int32_t d2, int32_t d3, int32_t level, TCalcValueType type, uint16_t flags,
                            uint8_t reference) {
    // An empty name or one already declared at this level gives null without a report.
    if (name.empty() || FindIndex(name, hash, level) >= 0) return nullptr;
    const int64_t count = TValueArrayCustom::CheckedCount(d0, d1, d2, d3);
    if (count < 0) {
        Report(MsgTooLarge(), name);
        return nullptr;
    }
    // Saves keep the name, and the objects of an owning object array are named after it
    // (TValueArrayObject::ElementName): the longest of these must come back whole from a save.
    size_t longest = name.size();
    // For example "obj" at level 12 with 100 elements needs 3 + 2 + 2 + 2 = 9 bytes, the length of
    // "12_obj,99"; the level is the array's owner number.
    if (type == TCalcValueType::Object && reference == 0 && count > 0)
        longest += std::to_string(level).size() + std::to_string(count - 1).size() + 2;
    if (!KelCalculationLib::TextFits(longest, ErrorReport ? Callbacks.Log : nullptr, Callbacks.Refusals))
        return nullptr;
    std::unique_ptr<TValueData> record;
    bool resumes = false;
    // A retired frame resumes when this declaration is the next one it expects: same level, same
    // element type and the same name byte for byte.
    if (Retired.Valid && level == Retired.Level) {
        const TValueArrayCustom& expected = *Retired.Records[Retired.Declared]->ArrayData;
        if (expected.ElementType == type && expected.Name.size() == name.size() &&
            EqualBytes(expected.Name.data(), name.data(), name.size())) {
            // The expected record is looked up among the spares by address.
            for (size_t i = 0; i < Spare.size() && !resumes; ++i)
                if (Spare[i].get() == Retired.Records[Retired.Declared]) {
                    record = TakeSpareAt(i, name);
                    resumes = true;
                }
        }
    }
    // Otherwise any spare of the type is reused, which ends the frame; failing that, a new record.
    if (!record) record = TakeSpare(type, name);
    if (!record) record = std::make_unique<TValueData>();
    switch (type) {
        case TCalcValueType::Integer:
            if (!record->ArrayData) record->ArrayData = std::make_unique<TValueArrayInteger>(std::string(name));
            break;
        case TCalcValueType::String:
            if (!record->ArrayData) record->ArrayData = std::make_unique<TValueArrayString>(std::string(name));
            break;
        case TCalcValueType::Object:
            // Object arrays are built new each time: spares never hold them, and the array carries
            // the class, reference flag, level as owner number and callbacks.
            record->ArrayData = std::make_unique<TValueArrayObject>(std::string(name), std::string(className),
                                                                    reference, level, Callbacks);
            break;
        default:
            return nullptr;
    }
    record->ArrayData->SetDimensions(d0, d1, d2, d3);  // an owning object array creates its objects here
    record->Level = static_cast<int16_t>(level);
    record->Flags = flags;
    record->Hash = hash;
    TValueData* declared = record.get();
    Append(std::move(record), resumes);
    // When the whole frame is declared again in order, the level's version goes back to the one it
    // had before the frame retired, so a memo taken then, which points at these same record
    // objects, matches again.
    if (resumes && ++Retired.Declared == Retired.Records.size()) {
        LevelVersions[static_cast<size_t>(level)] = Retired.Version;
        Retired.Valid = false;
    }
    return declared;
}

bool TValue::Delete(std::string_view name, int32_t level, bool force) {
    int32_t index = FindIndex(name, level);
    if (index < 0) return false;
    // A record that is not deletable is kept, yet the call still answers true because the name was
    // found.
    if (force || List[static_cast<size_t>(index)]->Deletable()) Detach(index).reset();
    return true;
}

std::unique_ptr<TValueData> TValue::TakeSpare(TCalcValueType type, std::string_view name) {
    // A record that had the name before, as a subroutine's parameters have, is taken first.
    size_t found = Spare.size();
    // Searched from the back: the first spare of the type is the choice unless one of the same
    // name turns up.
    for (size_t i = Spare.size(); i-- > 0;) {
        const TValueArrayCustom& array = *Spare[i]->ArrayData;
        if (array.ElementType != type) continue;
        if (found == Spare.size()) found = i;
        if (array.Name.size() == name.size() && EqualBytes(array.Name.data(), name.data(), name.size())) {
            found = i;
            break;
        }
    }
    if (found == Spare.size()) return nullptr;
    Retired.Valid = false;  // the spare may be one of the frame's
    return TakeSpareAt(found, name);
}

std::unique_ptr<TValueData> TValue::TakeSpareAt(size_t i, std::string_view name) {
    std::unique_ptr<TValueData> record = std::move(Spare[i]);
    Spare[i] = std::move(Spare.back());  // the spares have no order
    Spare.pop_back();
    // As a new record: the name, no elements (SetDimensions fills them), default fields.
    TValueArrayCustom& array = *record->ArrayData;
    if (array.Name != name) array.Name.assign(name);
    array.Count = 0;
    array.Dims = {0, 0, 0, 0};
    // Spares only hold integer and string arrays, so the other branch always meets a string array.
    if (array.ElementType == TCalcValueType::Integer)
        static_cast<TValueArrayInteger&>(array).Items.clear();
    else
        static_cast<TValueArrayString&>(array).Items.clear();
    record->Flags = 7;
    return record;
}

void TValue::Clear() {
    // Taken out first, so that a callback running while the records are freed sees an empty table.
    std::vector<std::unique_ptr<TValueData>> records = std::move(List);
    List.clear();
    Index.Clear();
    LevelRecords.clear();
    UncountedRecords = 0;
    ResetVersions();
    Retired.Valid = false;
    // The spares are freed too; the moved-out records are then freed one by one.
    Spare.clear();
    for (auto& record : records)
        record.reset();
}

void TValue::DeleteAboveOwner(int32_t level) {
    // Most calls come after a subroutine call, when no record lies above the level.
    if (UncountedRecords == 0 && level >= 0) {
        // Only levels above the given one are checked; with uncounted records or a negative level
        // the full scan below always runs.
        bool above = false;
        for (size_t l = static_cast<size_t>(level) + 1; l < LevelRecords.size() && !above; ++l)
            above = LevelRecords[l] != 0;
        if (!above) return;
    }
    // Freeing an object array may run script callbacks, which may come back here: the buffer is
    // taken out meanwhile.
    std::vector<std::unique_ptr<TValueData>> doomed = std::move(Detached);
    doomed.clear();
    // Whether all come from one counted level, and that level's version before they go.
    int32_t frameLevel = -1;
    uint64_t frameVersion = 0;
    bool oneLevel = true;
    // Walked from the back, so each Detach leaves the indexes still to visit in place.
    for (int32_t i = Count() - 1; i >= 0; --i) {
        const int32_t at = List[static_cast<size_t>(i)]->Level;
        if (at <= level) continue;
        if (doomed.empty()) {
            // The first record met is the frame's last; its level's version is read before Detach
            // changes it.
            frameLevel = at;
            frameVersion = LevelVersion(at);
        }
        // Records from several levels make the frame not whole.
        oneLevel = oneLevel && at == frameLevel;
        doomed.push_back(Detach(i));
    }
    if (doomed.empty()) {
        Detached = std::move(doomed);
        return;
    }
    // The frame is built in the storage of the last one, which the detaching ended.
    bool whole = oneLevel && frameLevel >= 0 && frameLevel < kCountedLevels;
    std::vector<TValueData*> records = std::move(Retired.Records);
    records.clear();
    // Detached from the back; freed in list order.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        const TValueArrayCustom* array = (*it)->ArrayData.get();
        // Only plain records become spares: no object array, no class, no reference, no owner
        // number, and only while fewer than 32 are kept; any other is freed and the frame is not
        // whole.
        if (array && array->ElementType != TCalcValueType::Object && array->ClassName.empty() &&
            array->Reference == 0 && array->OwnerNumber == 0 && Spare.size() < kSpareRecords) {
            // The retired records end up in list order, the order in which Declare expects the
            // frame back.
            records.push_back(it->get());
            Spare.push_back(std::move(*it));
        } else {
            whole = false;
            it->reset();
        }
    }
    doomed.clear();
    Detached = std::move(doomed);
    // When the frame is whole nothing was freed, so no callback ran; otherwise one may have changed
    // the table, and no frame stands.
    Retired.Records = std::move(records);
    Retired.Valid = whole;
    Retired.Level = frameLevel;
    Retired.Version = frameVersion;
    Retired.Declared = 0;
}

bool TValue::ReadByIndex(int32_t recordIndex, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                         [[maybe_unused]] int32_t level, TCalcValue& value, bool force) {
    TValueData* record = Items(recordIndex);
    if (!record) {
        // A missing record gives the error value without a log entry.
        value = TCalcValue::ErrorValue();
        return false;
    }
    return ReadRecord(*record, i0, i1, i2, i3, value, force);
}

bool TValue::ReadRecord(TValueData& record, int32_t i0, int32_t i1, int32_t i2, int32_t i3, TCalcValue& value,
                        bool force) {
    if (!record.ArrayData) {
        value = TCalcValue::ErrorValue();
        return false;
    }
    TValueArrayCustom& array = *record.ArrayData;
    if (!force && !record.Readable()) {
        Report(MsgReadLocked(), array.Name);
        value = TCalcValue::ErrorValue();
        return false;
    }
    // When the index is out of range the value is left as it was.
    if (!array.ReadElement(array.FlatIndex(i0, i1, i2, i3), value)) {
        Report(MsgReadOutside(), array.Name);
        return false;
    }
    return true;
}

bool TValue::WriteByIndex(int32_t recordIndex, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                          [[maybe_unused]] int32_t level, const TCalcValue& value, bool force,
                          std::string_view askedName) {
    TValueData* record = Items(recordIndex);
    if (!record || !record->ArrayData) {
        // Unlike reading, writing to a missing record logs the name the caller asked for.
        Report(MsgUndeclared(), askedName);
        return false;
    }
    return WriteRecord(*record, i0, i1, i2, i3, value, force);
}

bool TValue::WriteRecord(TValueData& record, int32_t i0, int32_t i1, int32_t i2, int32_t i3, const TCalcValue& value,
                         bool force) {
    TValueArrayCustom& array = *record.ArrayData;
    if (!force && !record.Writable()) {
        Report(MsgWriteLocked(), array.Name);
        return false;
    }
    // The element takes the field its type keeps: the integer for integer arrays, the text for
    // string and object arrays. A text that a save could not keep whole is refused.
    if (array.ElementType != TCalcValueType::Integer &&
        !KelCalculationLib::TextFits(value.Text.size(), ErrorReport ? Callbacks.Log : nullptr, Callbacks.Refusals))
        return false;
    if (!array.WriteElement(array.FlatIndex(i0, i1, i2, i3), value)) {
        Report(MsgWriteOutside(), array.Name);
        return false;
    }
    return true;
}

bool TValue::WriteValue(std::string_view name, const TValueIndexes& indexes, bool force, const TCalcValue& value,
                        int32_t level) {
    // Looks the name up in this table at the given level only.
    return WriteByIndex(FindIndex(name, level), indexes[0], indexes[1], indexes[2], indexes[3], level, value, force,
                        name);
}

bool TValue::WriteInteger(std::string_view name, const TValueIndexes& indexes, bool force, int32_t value,
                          int32_t level) {
    return WriteValue(name, indexes, force, TCalcValue::Integer(value), level);
}

bool TValue::WriteString(std::string_view name, const TValueIndexes& indexes, bool force, std::string_view text,
                         int32_t level) {
    return WriteValue(name, indexes, force, TCalcValue::String(std::string(text)), level);
}

bool TValue::WriteObject(std::string_view name, const TValueIndexes& indexes, bool force, std::string_view objectName,
                         int32_t level) {
    return WriteValue(name, indexes, force, TCalcValue::Object(std::string(objectName)), level);
}

TValueData* TValue::FindRecord(std::string_view name, uint32_t hash, int32_t level, TRecordMemo& memo) const {
    const uint64_t version = LevelVersion(level);
    // The memo holds while the level's version is unchanged; any declaration or removal at that
    // level renews the version.
    if (memo.Record && memo.Version == version && memo.Level == level) return memo.Record;
    TValueData* record = Items(FindIndex(name, hash, level));
    // A miss leaves the memo as it was.
    if (record) memo = {version, level, record};
    return record;
}

bool TValue::InitVariable(std::string_view name, int32_t level, bool force) {
    int32_t index = FindIndex(name, level);
    if (index < 0) {
        Report(MsgUndeclared(), name);
        return false;
    }
    return InitRecord(*List[static_cast<size_t>(index)], name, force);
}

bool TValue::InitRecord(TValueData& record, std::string_view name, bool force) {
    if (!force && !record.Writable()) {
        Report(MsgWriteLocked(), name);
        return false;
    }
    // What writing the empty value of the element type to every element does: 0, the empty text,
    // the empty name; nothing is created or freed.
    TValueArrayCustom& array = *record.ArrayData;
    // Bounded by both the storage and Count, so elements past Count are left alone.
    auto clearTexts = [&array](std::vector<std::string>& items) {
        for (size_t k = 0; k < items.size() && k < static_cast<size_t>(array.Count); ++k)
            items[k].clear();
    };
    switch (array.ElementType) {
        case TCalcValueType::Integer: {
            auto& items = static_cast<TValueArrayInteger&>(array).Items;
            // A negative Count clears nothing.
            std::fill_n(items.begin(), std::min(items.size(), static_cast<size_t>(std::max(array.Count, 0))), 0);
            break;
        }
        case TCalcValueType::String:
            clearTexts(static_cast<TValueArrayString&>(array).Items);
            break;
        default:
            clearTexts(static_cast<TValueArrayObject&>(array).Items);
            break;
    }
    return true;
}

void TValue::SaveToStream(TStream& stream) const {
    // The count of records, then for each: level, flags, hash, element type, reference flag, owner
    // number, name, class name and the array's own data.
    LittleEndian::Write32(stream, static_cast<uint32_t>(List.size()));
    for (const auto& record : List) {
        LittleEndian::Write16(stream, static_cast<uint16_t>(record->Level));
        LittleEndian::Write16(stream, record->Flags);
        LittleEndian::Write32(stream, record->Hash);
        const TValueArrayCustom* array = record->ArrayData.get();
        if (array) {
            LittleEndian::Write8(stream, static_cast<uint8_t>(array->ElementType));
            LittleEndian::Write8(stream, array->Reference);
            LittleEndian::Write32(stream, static_cast<uint32_t>(array->OwnerNumber));
            StreamStrings::WriteStreamString(&stream, array->Name);
            StreamStrings::WriteStreamString(&stream, array->ClassName);
            array->SaveToStream(stream);
        } else {
            // A record without an array is written with type code 3, which LoadFromStream keeps as
            // stored names only.
            LittleEndian::Write8(stream, 3);
            LittleEndian::Write8(stream, 1);
            LittleEndian::Write32(stream, 0);
            StreamStrings::WriteStreamString(&stream, record->StoredName);
            StreamStrings::WriteStreamString(&stream, record->StoredClassName);
        }
    }
}

bool TValue::LoadFromStream(TStream& stream) {
    // The table is emptied first; a failed load leaves the records read before the damage.
    Clear();
    try {
        TFieldReader r(stream);
        uint32_t count = r.U32();
        // Each record takes at least kMinRecordBytes, 18 bytes, so 180 bytes left admit at most 10
        // records.
        if (!r.Ok || count > static_cast<uint64_t>(stream.Remaining() / kMinRecordBytes)) return false;
        for (uint32_t n = 0; n < count; ++n) {
            auto record = std::make_unique<TValueData>();
            record->Level = r.I16();
            record->Flags = r.U16();
            record->Hash = r.U32();  // taken as stored
            uint8_t type = r.U8();
            uint8_t reference = r.U8();
            int32_t ownerNumber = r.I32();
            std::string name = r.Str();
            std::string className = r.Str();
            if (!r.Ok) return false;
            // Type codes are read back as 0 integer, 1 string, 2 object; any other code keeps just
            // the two names.
            switch (type) {
                case 0:
                    record->ArrayData = std::make_unique<TValueArrayInteger>(std::move(name));
                    break;
                case 1:
                    record->ArrayData = std::make_unique<TValueArrayString>(std::move(name));
                    break;
                case 2:
                    record->ArrayData = std::make_unique<TValueArrayObject>(std::move(name), std::move(className),
                                                                            reference, ownerNumber, Callbacks);
                    break;
                default:
                    record->StoredName = std::move(name);
                    record->StoredClassName = std::move(className);
                    break;
            }
            // A damaged array is freed with its record; an owning one frees what it had loaded.
            if (record->ArrayData && !record->ArrayData->LoadFromStream(stream)) return false;
            // Appended as read, so positions and level counts follow the stored order.
            Append(std::move(record));
        }
    } catch (const EStreamError&) {
        return false;
    }
    return true;
}

// ---- the three tables and the scope search ----

TKelVariables::TKelVariables(const TObjectVariableCallbacks& callbacks, IVariableEvaluator* evaluator)
    : Evaluator(evaluator),
      Log(callbacks.Log),
      OwnSystem(std::make_unique<TValue>(callbacks)),
      OwnGame(std::make_unique<TValue>(callbacks)),
      OwnLocal(std::make_unique<TValue>(callbacks)) {}

// None or any other scope gives null, which callers test for.
TValue* TKelVariables::Table(TVariableScope scope) const {
    switch (scope) {
        case TVariableScope::System:
            return &SystemVariables();
        case TVariableScope::Game:
            return &GameVariables();
        case TVariableScope::Local:
            return &LocalVariables();
        default:
            return nullptr;
    }
}

void TKelVariables::SetScopeTables(TValue* system, TValue* game, TValue* local) {
    SystemOverride = system;
    GameOverride = game;
    LocalOverride = local;
}

void TKelVariables::SetErrorReport(bool flag) {
    ErrorReport = flag;
    // Sets the flag on the three tables in use, so their Report follows it.
    SystemVariables().ErrorReport = flag;
    GameVariables().ErrorReport = flag;
    LocalVariables().ErrorReport = flag;
}

std::unique_ptr<TStringList> TKelVariables::Split(std::string_view name) const {
    // The evaluator's list holds the bare name first and then the index expressions.
    if (Evaluator) return Evaluator->IndexList(std::string(name));
    // Without an evaluator a name stands for itself.
    auto items = std::make_unique<TStringList>();
    // An empty name gives an empty list.
    if (!name.empty()) items->Add(std::string(name));
    return items;
}

std::string TKelVariables::BareName(std::string_view name) const {
    // Only a name ending in ']' is split; any other is its own bare name.
    if (name.empty() || name.back() != ']') return std::string(name);
    std::unique_ptr<TStringList> items = Split(name);
    return items && items->Count() > 0 ? (*items)[0] : std::string();
}

TVariableLocation TKelVariables::Locate(std::string_view name, int32_t level) const {
    std::string stripped;
    std::string_view bare = name;
    // The stripped copy lives here so the view stays valid through the search.
    if (!name.empty() && name.back() == ']') {
        stripped = BareName(name);
        bare = stripped;
    }
    return LocateBare(bare, KelValueLib::NameHash(bare), level);
}

TVariableLocation TKelVariables::LocateBare(std::string_view bare, uint32_t hash, int32_t level) const {
    // Local names are looked up at the given level, game and system names at level 0, in that
    // order, so a local name hides the others.
    int32_t index = LocalVariables().FindIndex(bare, hash, level);
    if (index >= 0) return {TVariableScope::Local, index};
    index = GameVariables().FindIndex(bare, hash, 0);
    if (index >= 0) return {TVariableScope::Game, index};
    index = SystemVariables().FindIndex(bare, hash, 0);
    if (index >= 0) return {TVariableScope::System, index};
    return {};
}

TVariableScope TKelVariables::LocateRecord(std::string_view bare, uint32_t hash, int32_t level, TVariableMemo& memo,
                                           TValueData*& record) const {
    const TValue& local = LocalVariables();
    const TValue& game = GameVariables();
    const TValue& system = SystemVariables();
    const uint64_t localVersion = local.LevelVersion(level), gameVersion = game.LevelVersion(0),
                   systemVersion = system.LevelVersion(0);
    // The memo holds while the level and all three tables' versions are unchanged.
    if (memo.Record && memo.Level == level && memo.LocalVersion == localVersion && memo.GameVersion == gameVersion &&
        memo.SystemVersion == systemVersion) {
        record = memo.Record;
        return memo.Scope;
    }
    const TVariableLocation at = LocateBare(bare, hash, level);
    // A name found nowhere is not memoized, so each miss searches again.
    if (at.Scope == TVariableScope::None) return at.Scope;
    record = Table(at.Scope)->Items(at.Index);
    memo = {level, localVersion, gameVersion, systemVersion, at.Scope, record};
    return at.Scope;
}

TVariableScope TKelVariables::GetVariableScope(std::string_view name, int32_t level) const {
    return Locate(name, level).Scope;
}

bool TKelVariables::EvaluateIndexes(std::string_view name, int32_t level, std::string& bareName,
                                    TValueIndexes& indexes) {
    // A name without ']' keeps all four indexes at 0.
    indexes = {0, 0, 0, 0};
    if (name.empty() || name.back() != ']') {
        bareName = std::string(name);
        return true;
    }
    std::unique_ptr<TStringList> items = Split(name);
    if (!items || items->Count() == 0) {
        bareName.clear();
        return true;
    }
    bareName = (*items)[0];
    const int32_t n = items->Count() - 1;
    // More than four indexes are refused, with a log entry when reporting.
    if (n > 4) {
        if (ErrorReport && Log) Log->ErrorLog(MsgTooManyDims() + bareName);
        return false;
    }
    for (int32_t k = 0; k < n; ++k)
        indexes[static_cast<size_t>(k)] = Evaluator->Calculate((*items)[items->Count() - 1 - k], level).Value;
    return true;
}

bool TKelVariables::DeclareVariable(std::string_view declaration, const std::string& className, bool reference,
                                    uint16_t flags, TVariableScope scope, TCalcValueType type, int32_t level) {
    std::unique_ptr<TStringList> items = Split(declaration);
    if (!items || items->Count() == 0) return false;
    const std::string name = (*items)[0];
    // Declaring a visible name again keeps the existing variable and its contents.
    if (Locate(name, level).Scope != TVariableScope::None) return false;
    const int32_t n = items->Count() - 1;
    if (n > 4) {
        if (ErrorReport && Log) Log->ErrorLog(MsgTooManyDims() + name);
        return false;
    }
    // Missing dimensions stay 1 and evaluated ones below 1 become 1, so a declared array always
    // has at least one element.
    int32_t dims[4] = {1, 1, 1, 1};
    for (int32_t k = 0; k < n; ++k) {
        int32_t v = Evaluator->Calculate((*items)[items->Count() - 1 - k], level).Value;
        dims[k] = v < 1 ? 1 : v;
    }
    TValue* table = Table(scope);
    if (!table) return false;
    return table->Declare(name, className, dims[0], dims[1], dims[2], dims[3], TableLevel(scope, level), type, flags,
                          reference ? 1 : 0);
}

bool TKelVariables::DeleteVariable(std::string_view name, int32_t level) {
    TVariableLocation at = Locate(name, level);
    if (at.Scope == TVariableScope::None) return false;
    // The bare name is deleted from the scope Locate found.
    return Table(at.Scope)->Delete(BareName(name), TableLevel(at.Scope, level), false);
}

bool TKelVariables::InitVariable(std::string_view name, int32_t level) {
    TVariableLocation at = Locate(name, level);
    if (at.Scope == TVariableScope::None) {
        if (ErrorReport && Log) Log->ErrorLog(MsgUndeclared() + std::string(name));
        return false;
    }
    return Table(at.Scope)->InitVariable(BareName(name), TableLevel(at.Scope, level), false);
}

bool TKelVariables::SetVariable(std::string_view name, int32_t level, const TCalcValue& value) {
    std::string bare;
    TValueIndexes idx;
    // Too many indexes end the write before any search.
    if (!EvaluateIndexes(name, level, bare, idx)) return false;
    TVariableLocation at = Locate(bare, level);
    if (at.Scope == TVariableScope::None) {
        if (ErrorReport && Log) Log->ErrorLog(MsgUndefined() + bare);
        return false;
    }
    return Table(at.Scope)->WriteByIndex(at.Index, idx[0], idx[1], idx[2], idx[3], TableLevel(at.Scope, level), value,
                                         false, bare);
}

bool TKelVariables::SetVariableInteger(std::string_view name, int32_t level, int32_t value) {
    // The integer carries its decimal text too, for example 42 with "42".
    return SetVariable(name, level, TCalcValue::Integer(value, std::to_string(value)));
}

TVariableScope TKelVariables::ReadVariable(std::string_view name, int32_t level, TCalcValue& value) {
    std::string bare;
    TValueIndexes idx;
    const bool indexesOk = EvaluateIndexes(name, level, bare, idx);
    TVariableLocation at = Locate(bare, level);
    if (at.Scope == TVariableScope::None) return at.Scope;
    // With bad indexes the scope is still answered, holding the error value.
    if (!indexesOk) {
        value = TCalcValue::ErrorValue();
        return at.Scope;
    }
    Table(at.Scope)->ReadByIndex(at.Index, idx[0], idx[1], idx[2], idx[3], TableLevel(at.Scope, level), value, false);
    return at.Scope;
}

TVariableScope TKelVariables::ReadFound(std::string_view bare, const TVariableIndexes& idx, int32_t level,
                                        TCalcValue& value) {
    // FindVariable strips an index list that ReadElement would not: such a name takes both steps.
    if (!bare.empty() && bare.back() == ']') {
        TVariableScope scope = FindVariable(bare, level);
        if (scope != TVariableScope::None) ReadElement(scope, bare, idx, level, value, false);
        return scope;
    }
    return ReadFound(bare, KelValueLib::NameHash(bare), idx, level, value);
}

TVariableScope TKelVariables::ReadFound(std::string_view bare, uint32_t hash, const TVariableIndexes& idx,
                                        int32_t level, TCalcValue& value) {
    TVariableLocation at = LocateBare(bare, hash, level);
    if (at.Scope == TVariableScope::None) return at.Scope;
    Table(at.Scope)->ReadByIndex(at.Index, idx.I[0], idx.I[1], idx.I[2], idx.I[3], TableLevel(at.Scope, level), value,
                                 false);
    return at.Scope;
}

TVariableScope TKelVariables::ReadFound(std::string_view bare, uint32_t hash, const TVariableIndexes& idx,
                                        int32_t level, TCalcValue& value, TVariableMemo& memo) {
    TValueData* record = nullptr;
    const TVariableScope scope = LocateRecord(bare, hash, level, memo, record);
    if (scope != TVariableScope::None)
        Table(scope)->ReadRecord(*record, idx.I[0], idx.I[1], idx.I[2], idx.I[3], value, false);
    return scope;
}

TVariableScope TKelVariables::WriteFound(std::string_view bare, uint32_t hash, const TVariableIndexes& idx,
                                         int32_t level, const TCalcValue& value, bool& written, TVariableMemo& memo) {
    // written stays false unless the record was found and the write succeeded.
    written = false;
    TValueData* record = nullptr;
    const TVariableScope scope = LocateRecord(bare, hash, level, memo, record);
    if (scope != TVariableScope::None)
        written = Table(scope)->WriteRecord(*record, idx.I[0], idx.I[1], idx.I[2], idx.I[3], value, false);
    return scope;
}

TVariableScope TKelVariables::WriteFound(std::string_view bare, const TVariableIndexes& idx, int32_t level,
                                         const TCalcValue& value, bool& written) {
    written = false;
    if (!bare.empty() && bare.back() == ']') {
        TVariableScope scope = FindVariable(bare, level);
        if (scope != TVariableScope::None) written = WriteElement(scope, bare, idx, level, value, false);
        return scope;
    }
    return WriteFound(bare, KelValueLib::NameHash(bare), idx, level, value, written);
}

TVariableScope TKelVariables::WriteFound(std::string_view bare, uint32_t hash, const TVariableIndexes& idx,
                                         int32_t level, const TCalcValue& value, bool& written) {
    written = false;
    TVariableLocation at = LocateBare(bare, hash, level);
    if (at.Scope == TVariableScope::None) return at.Scope;
    written = Table(at.Scope)->WriteByIndex(at.Index, idx.I[0], idx.I[1], idx.I[2], idx.I[3],
                                            TableLevel(at.Scope, level), value, false, bare);
    return at.Scope;
}

// ---- as the interpreter's IScriptVariables ----

TVariableScope TKelVariables::FindVariable(std::string_view name, int32_t level) {
    return Locate(name, level).Scope;
}

bool TKelVariables::ReadElement(TVariableScope scope, std::string_view name, const TVariableIndexes& idx, int32_t level,
                                TCalcValue& value, bool force) {
    TValue* table = Table(scope);
    // No table for the scope gives the error value.
    if (!table) {
        value = TCalcValue::ErrorValue();
        return false;
    }
    const int32_t at = TableLevel(scope, level);
    // The name is looked up in the one table given, at that scope's level.
    return table->ReadByIndex(table->FindIndex(name, at), idx.I[0], idx.I[1], idx.I[2], idx.I[3], at, value, force);
}

bool TKelVariables::WriteElement(TVariableScope scope, std::string_view name, const TVariableIndexes& idx,
                                 int32_t level, const TCalcValue& value, bool force) {
    TValue* table = Table(scope);
    if (!table) {
        if (ErrorReport && Log) Log->ErrorLog(MsgUndeclared() + std::string(name));
        return false;
    }
    const int32_t at = TableLevel(scope, level);
    return table->WriteByIndex(table->FindIndex(name, at), idx.I[0], idx.I[1], idx.I[2], idx.I[3], at, value, force,
                               name);
}

bool TKelVariables::Declare(TVariableScope scope, const std::string& name, const std::string& className,
                            const int32_t dims[4], int32_t level, TCalcValueType type, uint16_t flags, bool reference) {
    TValue* table = Table(scope);
    return table && table->Declare(name, className, dims[0], dims[1], dims[2], dims[3], TableLevel(scope, level), type,
                                   flags, reference ? 1 : 0);
}

bool TKelVariables::InitVariable(TVariableScope scope, std::string_view name, int32_t level, bool force) {
    TValue* table = Table(scope);
    if (!table) {
        if (ErrorReport && Log) Log->ErrorLog(MsgUndeclared() + std::string(name));
        return false;
    }
    return table->InitVariable(name, TableLevel(scope, level), force);
}

void TKelVariables::Clear(TVariableScope scope) {
    if (TValue* table = Table(scope)) table->Clear();
}

void TKelVariables::DeleteAboveOwner(int32_t level) {
    LocalVariables().DeleteAboveOwner(level);
}

std::vector<std::string> TKelVariables::VariableNames(TVariableScope scope) {
    std::vector<std::string> names;
    const TValue* table = Table(scope);
    // Only records whose owner level is 0 are listed.
    for (int32_t i = 0; table && i < table->Count(); ++i)
        if (const TValueData* d = table->Items(i); d && d->OwnerLevel() == 0) names.push_back(d->Name());
    return names;
}

void TKelVariables::UseSystemTableOf(IScriptVariables* other) {
    auto* tables = dynamic_cast<TKelVariables*>(other);
    // Another TKelVariables lends its system table; this object itself or any other kind of
    // variables clears the override, and the game and local overrides stay.
    SetScopeTables(tables && tables != this ? &tables->SystemVariables() : nullptr, GameOverride, LocalOverride);
}

void TKelVariables::SaveToStream(TVariableScope scope, TStream& stream) {
    if (TValue* table = Table(scope)) table->SaveToStream(stream);
}

bool TKelVariables::LoadFromStream(TVariableScope scope, TStream& stream) {
    TValue* table = Table(scope);
    // No table for the scope answers false.
    return table && table->LoadFromStream(stream);
}
