/*
 * Loads plugin libraries listed in the system config, binds seven exported calls from each, and
 * lets script objects of a plugin's type forward commands to it. TKelDLLCustomObject owns one
 * TScriptObjectDLL per library found, with its lowercased type name kept at the same index.
 * CreateObject matches a type name against those names and wraps a fresh handle from ObjectCreate
 * in a TScriptObjectClass. DoCustomCommand packs the evaluated arguments into a KelPluginBlock,
 * passes the command name to ObjectOP and copies results back. Each library is initialised only
 * after every bind succeeds, and is finalised before it is closed.
 */
#include "objects/ScriptObjectDLL.h"

#include <cstring>
#include <filesystem>
#include <type_traits>

#include "foundation/ShiftJis.h"
#include "foundation/SystemConfigLib.h"
#include "platform/Encoding.h"
#include "platform/NativeLibrary.h"
#include "script/KelCommandArgs.h"
#include "script/uKelObjectKinds.h"

// The header's declarations and the pointer types the engine calls through must agree.
static_assert(std::is_same_v<decltype(&_DLLInitialize), KelDLLInitializeProc>);
static_assert(std::is_same_v<decltype(&_DLLFinalize), KelDLLFinalizeProc>);
static_assert(std::is_same_v<decltype(&ObjectCreate), KelObjectCreateProc>);
static_assert(std::is_same_v<decltype(&ObjectDestroy), KelObjectDestroyProc>);
static_assert(std::is_same_v<decltype(&ObjectInit), KelObjectInitProc>);
static_assert(std::is_same_v<decltype(&ObjectTimeMove), KelObjectTimeMoveProc>);
static_assert(std::is_same_v<decltype(&ObjectOP), KelObjectOPProc>);
// Operate fills its name buffer through PutText, which takes a KEL_PLUGIN_STRING_SIZE field, so
// the two sizes must match.
static_assert(KEL_PLUGIN_NAME_SIZE == KEL_PLUGIN_STRING_SIZE);

namespace {

std::string AbsolutePath(const std::string& hostPath) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(hostPath, ec);
    // If the path cannot be made absolute it is used as given; otherwise "." and ".." segments are
    // removed, so "plug/./a.dll" becomes ".../plug/a.dll".
    return ec ? hostPath : full.lexically_normal().string();
}

// A missing call is reported with the library that lacks it (the file, in Shift-JIS), as a
// library that cannot be opened is.
template <class TProc>
void Bind(void* module, TProc& slot, const char* name, const std::string& library) {
    slot = reinterpret_cast<TProc>(NativeLibrary::Symbol(module, name));
    if (!slot) throw EScriptObjectDLL("関数("_sj + name + ")の所得に失敗しました"_sj + "\r\n(" + library + ")");
}

// The text into a zero-filled 256-byte field.
void PutText(char (&field)[KEL_PLUGIN_STRING_SIZE], const std::string& text) {
    const std::string fitted = ScriptObjectDLL::FitText(text);
    std::memcpy(field, fitted.data(), fitted.size());
}

}  // namespace

// ---- one library ----

TScriptObjectDLL::TScriptObjectDLL(const std::string& hostPath) {
    const std::string absolute = AbsolutePath(hostPath);
    std::string why;
    // The UTF-8 path opens the library; the Shift-JIS copy is only used in messages and in
    // ModuleFileName.
    const std::string library = Encoding::Utf8ToSjis(absolute);
    Module = NativeLibrary::Open(absolute, &why);
    if (!Module)
        throw EScriptObjectDLL("Not Found ObjectDLL \r\n(" + library + ")" +
                               (why.empty() ? "" : "\r\n" + Encoding::Utf8ToSjis(why)));
    ModuleFileName = ScriptObjectDLL::FitText(library);
    try {
        // Binding stops at the first missing export, and that export's name goes into the error.
        Bind(Module, DLLInitialize, "_DLLInitialize", library);
        Bind(Module, DLLFinalize, "_DLLFinalize", library);
        Bind(Module, ObjectCreate, "ObjectCreate", library);
        Bind(Module, ObjectDestroy, "ObjectDestroy", library);
        Bind(Module, ObjectInit, "ObjectInit", library);
        Bind(Module, ObjectTimeMove, "ObjectTimeMove", library);
        Bind(Module, ObjectOP, "ObjectOP", library);
    } catch (...) {
        // Never initialised, so never finalised either.
        NativeLibrary::Close(Module);
        Module = nullptr;
        throw;
    }
    // Runs only once all seven calls are bound, so the destructor can always call DLLFinalize.
    DLLInitialize();
}

TScriptObjectDLL::~TScriptObjectDLL() {
    // Finalised while the library is still mapped, since DLLFinalize's code lives inside it.
    DLLFinalize();
    NativeLibrary::Close(Module);
}

// ---- one instance ----

TScriptObjectClass::TScriptObjectClass(TScriptObjectDLL& library) : Library(library) {
    // The handle is destroyed through Library in the destructor, so the library object must
    // outlive every instance made from it.
    Handle = Library.ObjectCreate();
}

TScriptObjectClass::~TScriptObjectClass() {
    Library.ObjectDestroy(Handle);
}

void TScriptObjectClass::Init() {
    Library.ObjectInit(Handle);
}

int32_t TScriptObjectClass::Operate(const std::string& name, KelPluginBlock& block) {
    // An empty command name is refused without calling the plugin.
    if (name.empty()) return KEL_OP_UNHANDLED;
    // Zero-filled so the fitted name is always terminated.
    char buffer[KEL_PLUGIN_NAME_SIZE] = {};
    PutText(buffer, name);
    return Library.ObjectOP(Handle, buffer, &block);
}

// ---- the set ----

TKelDLLCustomObject::TKelDLLCustomObject(const TSystemData& config, const std::string& hostFolder) {
    try {
        // A constructor that throws gets no destructor call, so libraries loaded before the
        // failure are released here.
        LoadAll(config, hostFolder);
    } catch (...) {
        FreeAll();
        throw;
    }
}

TKelDLLCustomObject::~TKelDLLCustomObject() {
    FreeAll();
}

void TKelDLLCustomObject::LoadAll(const TSystemData& config, const std::string& hostFolder) {
    for (size_t i = 0; i < config.DLLObjectPaths.size(); ++i) {
        const std::string& path = config.DLLObjectPaths[i];
        // An empty path, or one Find cannot resolve against hostFolder, is skipped without error.
        // DLLObjectNames must have at least as many entries as DLLObjectPaths.
        const std::string host = path.empty() ? std::string() : NativeLibrary::Find(path, hostFolder);
        if (host.empty()) continue;
        Items.push_back(std::make_unique<TScriptObjectDLL>(host));
        // Pushed only after the library loads, so Names[i] always belongs to Items[i].
        Names.push_back(ClassLib::LowerAscii(config.DLLObjectNames[i]));
    }
}

void TKelDLLCustomObject::FreeAll() {
    // Each reset finalises and closes its library, first to last, before the vector is emptied.
    for (std::unique_ptr<TScriptObjectDLL>& item : Items)
        item.reset();
    Items.clear();
    Names.clear();
}

// ---- the script objects and their words ----

namespace ScriptObjectDLL {

std::string FitText(const std::string& text) {
    // One byte is kept back for the terminator.
    constexpr size_t kMax = KEL_PLUGIN_STRING_SIZE - 1;
    if (text.size() <= kMax) return text;
    size_t end = 0;
    // Steps over whole characters so a double-byte one is never cut: with 254 single bytes
    // followed by a lead byte, end is 254, the step would reach 256 > 255, and the text is cut at
    // 254.
    while (end < kMax) {
        const size_t step = ShiftJis::IsSJISLeadByte(static_cast<uint8_t>(text[end])) ? 2 : 1;
        if (end + step > kMax) break;
        end += step;
    }
    return text.substr(0, end);
}

std::unique_ptr<TKelObjectDataCustom> CreateObject(TKelDLLCustomObject& set, const std::string& lowerTypeName,
                                                   const std::string& objectName) {
    if (lowerTypeName.empty()) return nullptr;
    // Searched from the end, so when two entries share a name the later-listed library wins.
    for (int32_t i = set.Count() - 1; i >= 0; --i) {
        if (set.GetName(i) != lowerTypeName) continue;
        return std::make_unique<TKelObjectDataDLLObject>(objectName, set.GetName(i),
                                                         std::make_unique<TScriptObjectClass>(set.GetItem(i)));
    }
    return nullptr;
}

bool DoCustomCommand(TKelScript& script, int32_t, TStringList& args, TKelObjectDataCustom& object) {
    if (args.Count() == 0) return false;
    TKelCommandArgs a(script, args);
    KelPluginBlock block{};
    // Argument i+1 goes to slot i, since args[0] is the command name; empty arguments leave their
    // slot zero.
    for (int32_t i = 0; i < KEL_PLUGIN_SLOTS; ++i) {
        if (a.Empty(i + 1)) continue;
        const TCalcValue value = a.Value(i + 1);
        block.Ints[i] = value.Value;
        PutText(block.Strings[i], value.Text);
    }
    // Looked up after the arguments are evaluated, which is the last the script can change.
    const auto* plugin = dynamic_cast<const TKelObjectDataDLLObject*>(&object);
    // Objects not backed by a plugin instance are reported as not handled.
    auto* instance = plugin ? dynamic_cast<TScriptObjectClass*>(plugin->Plugin()) : nullptr;
    if (!instance) return false;
    const int32_t answer = instance->Operate(args[0], block);
    if (answer == KEL_OP_RESULTS) {
        // Results are cleared first; a zero int or empty string leaves that result cleared.
        a.ClearResults();
        for (int32_t i = 0; i < KEL_PLUGIN_SLOTS; ++i) {
            if (block.Ints[i] != 0) a.SetInt(i, block.Ints[i]);
            // Bounded because the plugin may fill all 256 bytes without a terminator.
            const size_t length = strnlen(block.Strings[i], KEL_PLUGIN_STRING_SIZE);
            if (length > 0) a.SetStr(i, std::string(block.Strings[i], length));
        }
    }
    // Every answer except KEL_OP_UNHANDLED, including KEL_OP_RESULTS, counts as handled.
    return answer != KEL_OP_UNHANDLED;
}

void Register(TObjectKindRegistry& registry) {
    registry.RegisterHandler(TObjectKind::DLLObject, DoCustomCommand);
    registry.RegisterPluginMaker(CreateObject);
}

}  // namespace ScriptObjectDLL
