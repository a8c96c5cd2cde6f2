/*
 * Turns an effect text into a list of picture effects and applies them in order to a copy of a
 * picture. The text is lowercased, cut into items at backslashes, and each item is cut into a name
 * and four arguments at commas. Items with an unknown name are dropped, and each kind fills its
 * missing arguments with its own defaults before the values are clamped to 32-bit range.
 * TImageEffect keeps the text and the resulting picture: SetEffect stores a changed text and
 * rebuilds through ApplyEffects, which starts from a fresh EffectPicture filled from the source.
 */
#include "media/ImageEffectLib.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "foundation/SplitString.h"
#include "foundation/TextValues.h"
#include "platform/ClassLib.h"

namespace ImageEffectLib {

namespace {

struct TNamedKind {
    std::string_view Name;
    TEffectKind Kind;
};
// Names are matched exactly against the lowercased item name by a linear search, so "Blur" and
// "BLUR" both find blur.
constexpr TNamedKind kKinds[] = {
    {"zoom", TEffectKind::Zoom},   {"blur", TEffectKind::Blur},     {"bright", TEffectKind::Bright},
    {"gamma", TEffectKind::Gamma}, {"range", TEffectKind::Range},   {"toneline", TEffectKind::ToneLine},
    {"color", TEffectKind::Color}, {"chroma", TEffectKind::Chroma}, {"mirror", TEffectKind::Mirror},
};

// An argument as written: empty, not a number, or a number. Some defaults tell the first two apart.
struct TArgument {
    // Empty is true only for text of length zero. Text that is not a number leaves Empty false and
    // Value unset, which lets Zoom and Blur copy a companion argument for "" but fall back to a
    // constant for "abc".
    bool Empty = true;
    std::optional<int64_t> Value;

    int64_t Or(int64_t fallback) const { return Value.value_or(fallback); }
};

// Parsed as a 64-bit integer with the hexadecimal prefixes the DollarOr0x option allows; a failed
// parse keeps Value unset.
TArgument ArgumentOf(const std::string& element) {
    TArgument a;
    a.Empty = element.empty();
    int64_t v = 0;
    if (!a.Empty && TextValues::TryStrToInt(element, 64, TextValues::THexPrefix::DollarOr0x, v)) a.Value = v;
    return a;
}

// Saturates rather than wraps: 5000000000 becomes 2147483647 and -5000000000 becomes -2147483648.
int32_t Int(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A percentage as the fraction the effects take.
float Percent(int64_t v) {
    // Integer percent to fraction: 150 gives 1.5, -20 gives -0.2.
    return static_cast<float>(static_cast<double>(v) / 100);
}

}  // namespace

TImageEffectList TImageEffectList::Parse(std::string_view text) {
    TImageEffectList list;
    const std::string lowered = ClassLib::LowerAscii(text);
    const auto items = SplitString::SplitString("\\", lowered, true, true, 0);
    for (int i = 0; i < items->Count(); ++i) {
        const auto elements = SplitString::SplitString(",", (*items)[i], true, true, 16);
        const std::string& name = (*elements)[0];
        const auto known =
            std::find_if(std::begin(kKinds), std::end(kKinds), [&](const TNamedKind& k) { return k.Name == name; });
        // An unknown name skips this item without an error; the other items still parse.
        if (known == std::end(kKinds)) continue;
        TArgument a[4];
        for (int j = 0; j < 4; ++j)
            a[j] = ArgumentOf((*elements)[j + 1]);
        TEffect e;
        e.Kind = known->Kind;
        switch (e.Kind) {
            case TEffectKind::Zoom: {
                // The vertical zoom follows the horizontal one only when its text is empty:
                // "zoom,0,0,200" gives {0,0,200,200}, while "zoom,0,0,200,x" gives {0,0,200,100}.
                const int64_t zoomX = a[2].Or(100);
                e.Args = {a[0].Or(0), a[1].Or(0), zoomX, a[3].Empty ? zoomX : a[3].Or(100)};
                break;
            }
            case TEffectKind::Blur: {
                // Same rule as Zoom: "blur,8" gives {8,8}, while "blur,8,x" gives {8,4}.
                const int64_t width = a[0].Or(4);
                e.Args = {width, a[1].Empty ? width : a[1].Or(4), 0, 0};
                break;
            }
            case TEffectKind::Bright:
                e.Args = {a[0].Or(0), a[1].Or(0), 0, 0};
                break;
            case TEffectKind::Gamma:
                e.Args = {a[0].Or(100), 0, 0, 0};
                break;
            case TEffectKind::Range:
                e.Args = {a[0].Or(0), a[1].Or(255), 0, 0};
                break;
            case TEffectKind::ToneLine:
                e.Args = {a[0].Or(0), a[1].Or(0), a[2].Or(255), a[3].Or(255)};
                break;
            case TEffectKind::Color:
                // The colour is cut to its low 32 bits as unsigned, so -1 becomes 4294967295. It
                // is left out of the clamp below, which would cut any value above 2147483647.
                e.Args = {static_cast<int64_t>(static_cast<uint32_t>(a[0].Or(0))), a[1].Or(0), 0, 0};
                break;
            case TEffectKind::Chroma:
                e.Args = {a[0].Or(0), 0, 0, 0};
                break;
            case TEffectKind::Mirror:
                e.Args = {a[0].Or(0), a[1].Or(0), 0, 0};
                break;
        }
        // Because of this clamp, the Int calls in ApplyTo leave every stored value unchanged.
        if (e.Kind != TEffectKind::Color)
            for (int64_t& v : e.Args)
                v = Int(v);
        list.Items.push_back(e);
    }
    return list;
}

// Effects run in list order on the same picture, each working on what the earlier ones left.
void TImageEffectList::ApplyTo(TARGB8888& picture) const {
    for (const TEffect& e : Items) {
        const auto& a = e.Args;
        switch (e.Kind) {
            case TEffectKind::Zoom:
                picture.Zoom(Int(a[0]), Int(a[1]), Percent(a[2]), Percent(a[3]));
                break;
            case TEffectKind::Blur:
                picture.Blur(Int(a[0]), Int(a[1]));
                break;
            case TEffectKind::Bright:
                picture.Bright(Percent(a[0]), Percent(a[1]));
                break;
            case TEffectKind::Gamma:
                picture.Gamma(Percent(a[0]));
                break;
            case TEffectKind::Range:
                picture.Range(Int(a[0]), Int(a[1]));
                break;
            case TEffectKind::ToneLine:
                picture.ToneLine(Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3]));
                break;
            case TEffectKind::Color:
                // Only a tone argument of 0 to 5 applies the effect, passed on as 2 to 7; any
                // other value skips this Color item.
                if (a[1] >= 0 && a[1] <= 5)
                    picture.ColorTone(static_cast<uint32_t>(a[0]), static_cast<uint8_t>(a[1] + 2));
                break;
            case TEffectKind::Chroma:
                picture.Chroma(Percent(a[0]));
                break;
            case TEffectKind::Mirror:
                // Only a value of exactly 1 mirrors an axis; 2 or -1 leave it as it is.
                picture.Mirror(a[0] == 1, a[1] == 1);
                break;
        }
    }
}

}  // namespace ImageEffectLib

void TImageEffect::SetEffect(std::string_view effect, const TARGB8888* picture) {
    // A text equal apart from ASCII case does nothing, even when picture differs from the one used
    // last time; a new source picture under the same text needs a direct ApplyEffects call.
    if (ClassLib::SameTextAscii(effect, Effect)) return;
    Effect = std::string(effect);
    ApplyEffects(picture);
}

void TImageEffect::ApplyEffects(const TARGB8888* picture) {
    // Dropped first, so an empty text or a null picture leaves no picture from an older effect
    // behind.
    EffectPicture.reset();
    if (Effect.empty() || !picture) return;
    EffectPicture = std::make_unique<TARGB8888>();
    EffectPicture->Assign(picture);
    ImageEffectLib::TImageEffectList::Parse(Effect).ApplyTo(*EffectPicture);
}
