/*
 * Keeps the script's objects in an owning list, with a parallel list of each object's kind and
 * category that must stay the same length and order. Objects are found by name without regard to
 * ASCII case: a weighted-sum hash filters the list, and a name cache maps a name to its object.
 * IndexOf fills that cache on every hit, Find reads it first, and Remove drops the entry before
 * the object goes. Drawing, updates and mouse events are broadcast to the objects whose category
 * is in a given set. MoveCursor picks the next hot spot for keyboard cursor movement.
 */
#include "script/uKelObjectManager.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/TextValues.h"

TKelObjectDataCustom::TKelObjectDataCustom(std::string name) : NameText(std::move(name)) {
    // The hash is taken from the lowercased name so that IndexOf can compare it with the hash of a
    // lowercased query before comparing the text.
    Hash = TextValues::WeightedSum(ClassLib::LowerAscii(NameText));
}

TKelObjectDataCustom::TKelObjectDataCustom(std::string name, TObjectKind kind, TObjectCategory category)
    : TKelObjectDataCustom(std::move(name)) {
    KindValue = kind;
    CategoryValue = category;
}

// ---- manager ----

TKelObjectManager::TKelObjectManager(IScriptSound* sound, TKelLogData* backLog) : Sound(sound), BackLog(backLog) {}

TKelObjectManager::~TKelObjectManager() {
    Clear();
}

bool TKelObjectManager::Add(std::unique_ptr<TKelObjectDataCustom>& object) {
    // Null and names already present are refused, and the caller then keeps the object; on success
    // the caller's pointer is left empty.
    if (!object || IndexOf(object->Name()) >= 0) return false;
    // Listed grows first and is shrunk again if Objects cannot grow, so both lists keep one entry
    // per object.
    Listed.push_back({object->Kind(), object->Category()});
    try {
        Objects.push_back(std::move(object));
    } catch (...) {
        Listed.pop_back();
        throw;
    }
    return true;
}

bool TKelObjectManager::Remove(std::string_view name) {
    int32_t i = IndexOf(name);
    if (i < 0) return false;
    // The cache entry goes first, so Find can no longer hand out the pointer that is about to be
    // freed.
    Cache.Remove(ClassLib::LowerAscii(name));
    // Taken out of the list before it is freed, so that its destructor never sees itself listed.
    std::unique_ptr<TKelObjectDataCustom> gone = std::move(Objects[static_cast<size_t>(i)]);
    Objects.erase(Objects.begin() + i);
    // Both lists lose the same index, keeping each category beside its object.
    Listed.erase(Listed.begin() + i);
    return true;
}

TKelObjectDataCustom* TKelObjectManager::Find(std::string_view name) const {
    if (name.empty()) return nullptr;
    // A cached name returns at once; otherwise the scan in IndexOf also caches the name for the
    // next look-up.
    int32_t slot = Cache.IndexOf(ClassLib::LowerAscii(name));
    if (slot >= 0) return CacheObjects[static_cast<size_t>(slot)];
    int32_t i = IndexOf(name);
    return i < 0 ? nullptr : Objects[static_cast<size_t>(i)].get();
}

int32_t TKelObjectManager::IndexOf(std::string_view name) const {
    if (name.empty()) return -1;
    std::string low = ClassLib::LowerAscii(name);
    int32_t hash = TextValues::WeightedSum(low);
    for (size_t i = 0; i < Objects.size(); ++i) {
        TKelObjectDataCustom* o = Objects[i].get();
        // The hash is a cheap filter; names whose hashes are equal are still compared as text.
        if (o->NameHash() != hash || !ClassLib::SameTextAscii(o->Name(), low)) continue;
        Cache.Add(low, 0);
        // The cache slot of the name is pointed at the found object, which is what Find returns on
        // later hits.
        CacheObjects[static_cast<size_t>(Cache.IndexOf(low))] = o;
        return static_cast<int32_t>(i);
    }
    return -1;
}

void TKelObjectManager::Clear() {
    Cache.Clear();
    CacheObjects.fill(nullptr);
    std::vector<std::unique_ptr<TKelObjectDataCustom>> gone;
    // The objects are moved into a local list first, so the manager's list is already empty while
    // their destructors run; they are freed last-added first.
    gone.swap(Objects);
    Listed.clear();
    while (!gone.empty())
        gone.pop_back();
    // These are the same defaults that SetCursorWeights falls back to.
    WeightAlong = 1;
    WeightAcross = 10;
}

TKelObjectDataCustom* TKelObjectManager::Item(int32_t i) const {
    return i >= 0 && i < Count() ? Objects[static_cast<size_t>(i)].get() : nullptr;
}

// The broadcasts walk by index and look at the list's size at every step: an object's event may
// reach the script and change the list.
namespace {
bool InSet(TCategorySet categories, TObjectCategory category) {
    // Categories 16 and above are never in a set. For example, category 3 tests bit value 8.
    return category < 16 && (categories & (1u << category)) != 0;
}
}  // namespace

void TKelObjectManager::Draw(TARGB8888CellDraw* target, uint32_t mask, TCategorySet categories, bool overlay) {
    for (size_t i = 0; i < Objects.size(); ++i)
        if (InSet(categories, Listed[i].Category)) Objects[i]->Draw(target, mask, overlay);
}

void TKelObjectManager::Update(uint32_t mask, int32_t elapsed, TCategorySet categories) {
    for (size_t i = 0; i < Objects.size(); ++i) {
        if (!InSet(categories, Listed[i].Category)) continue;
        TKelObjectDataCustom* o = Objects[i].get();
        // Each object gets the manager's camera position just before its own update.
        o->CameraX = CameraX;
        o->CameraY = CameraY;
        o->Update(mask, elapsed);
    }
}

void TKelObjectManager::MouseMove(uint32_t mask, int32_t x, int32_t y, TCategorySet categories) {
    for (size_t i = 0; i < Objects.size(); ++i)
        if (InSet(categories, Listed[i].Category)) Objects[i]->MouseMove(mask, x, y);
}

void TKelObjectManager::MouseDown(uint32_t mask, int32_t x, int32_t y, TCategorySet categories) {
    for (size_t i = 0; i < Objects.size(); ++i)
        if (InSet(categories, Listed[i].Category)) Objects[i]->MouseDown(mask, x, y);
}

TKelObjectDataCustom* TKelObjectManager::HitTest(uint32_t mask, int32_t x, int32_t y, TCategorySet categories) {
    TKelObjectDataCustom* last = nullptr;
    // When several objects answer, the one latest in the list wins.
    for (size_t i = 0; i < Objects.size(); ++i)
        if (InSet(categories, Listed[i].Category) && Objects[i]->HitTest(mask, x, y)) last = Objects[i].get();
    // A click event may have freed the object that answered.
    for (const auto& o : Objects)
        if (o.get() == last) return last;
    // Null when nothing answered or the answering object is no longer listed.
    return nullptr;
}

void TKelObjectManager::RestoreState() {
    for (size_t i = 0; i < Objects.size(); ++i)
        Objects[i]->RestoreState();
}

void TKelObjectManager::SetCursorWeights(int32_t along, int32_t across) {
    WeightAlong = along < 1 ? 1 : along;
    // A weight below 1 becomes 1 along the step but 10 across it. For example, (0, -5) gives 1 and
    // 10.
    WeightAcross = across < 1 ? 10 : across;
}

// ---- key navigation ----

TKelPoint TKelObjectManager::MoveCursor(int32_t pointerX, int32_t pointerY, uint32_t mask, int32_t width,
                                        int32_t height, int32_t vStep, int32_t hStep) const {
    // Hot spots: the click points of the enabled screen objects that take input under the mask.
    // Scroll bars wrap no screen object of their own here and offer none.
    constexpr TCategorySet kNavigable = Categories({1, 2, 3, 7, 8});
    // The click point is the object's position plus its click offset, added in unsigned arithmetic
    // so that large values wrap instead of overflowing.
    std::vector<TKelPoint> spots;
    for (const auto& o : Objects) {
        if (!InSet(kNavigable, o->Category())) continue;
        IKelScreenObject* screen = o->ScreenObject();
        if (!screen) continue;
        TKelScreenObjectInfo info = screen->Info();
        // Objects that share no bit with the mask, are disabled, or have a click offset of (0,0)
        // offer no spot.
        if ((info.InputMask & mask) == 0 || !info.Enabled || (info.ClickX == 0 && info.ClickY == 0)) continue;
        spots.push_back({static_cast<int32_t>(static_cast<uint32_t>(info.X) + static_cast<uint32_t>(info.ClickX)),
                         static_cast<int32_t>(static_cast<uint32_t>(info.Y) + static_cast<uint32_t>(info.ClickY))});
    }

    // Costs in 64 bits: positions and weights come from scripts and may be far apart.
    const int64_t wx = hStep != 0 ? WeightAlong : WeightAcross;
    // The axis being stepped uses WeightAlong and the other uses WeightAcross. With hStep 1 and
    // the defaults, a spot 20 right and 2 down costs 20*1 + 2*10 = 40.
    const int64_t wy = vStep != 0 ? WeightAlong : WeightAcross;
    const int64_t h = hStep, v = vStep;
    // A spot must cost less than this to be chosen by the directional pass.
    constexpr int64_t kNothing = 0x10000;
    TKelPoint best{pointerX, pointerY};
    int64_t cost = kNothing;
    for (const TKelPoint& s : spots) {
        const int64_t dx = int64_t{s.X} - pointerX, dy = int64_t{s.Y} - pointerY;
        const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
        // Spots off the screen area are skipped.
        if (s.X < 0 || s.Y < 0 || s.X > width || s.Y > height) continue;
        // Spots within 3 pixels on both axes count as where the pointer already is.
        if (adx < 4 && ady < 4) continue;
        // A negative product means the spot lies behind the step direction.
        if (dx * h < 0 || dy * v < 0) continue;
        // The spot must lie at least 4 pixels ahead along the step. With hStep 1, a spot 2 right
        // and 50 down gives |2| < 4 and is skipped.
        if (std::llabs(dy * v + dx * h) < 4) continue;
        // On the line of movement a spot counts a quarter of its plain distance.
        if ((h != 0 && ady < 3) || (v != 0 && adx < 3)) {
            // For example, 40 right and 1 down costs (40+1)/4 = 10, which beats its weighted cost
            // of 40*1 + 1*10 = 50.
            const int64_t c = (adx + ady) / 4;
            if (c < cost) {
                cost = c;
                best = s;
            }
        }
        const int64_t c = adx * wx + ady * wy;
        if (c < cost) {
            cost = c;
            best = s;
        }
    }
    // Any spot that passed the directional tests wins over the fallback.
    if (cost != kNothing) return best;

    // Nothing lies that way: the nearest spot overall, unless it is about where the pointer is.
    const TKelPoint* nearest = nullptr;
    int64_t lowest = 0;
    // The fallback ignores direction and takes the lowest weighted cost, the earlier spot winning
    // ties.
    for (const TKelPoint& s : spots) {
        const int64_t c = std::llabs(int64_t{s.X} - pointerX) * wx + std::llabs(int64_t{s.Y} - pointerY) * wy;
        if (!nearest || c < lowest) {
            nearest = &s;
            lowest = c;
        }
    }
    // A nearest spot costing under 50 leaves the pointer where it is.
    if (nearest && lowest >= 50) return *nearest;
    return {pointerX, pointerY};
}
