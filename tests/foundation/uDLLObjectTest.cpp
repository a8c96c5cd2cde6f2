/*
 * Tests TDllSystemInfo, which loads a shared library through a TFileRoot from a game-style path
 * and binds its Get entry point. Get fills a caller buffer in answer to a comma-separated key. A
 * failed load must leave a readable Error and keep any module that was already loaded, and GetInfo
 * answers only when Get is bound and reports success. The tests that need the program's own
 * system-information library run only when KEL_SYSTEMINFO_LIBRARY is defined at build time. A last
 * test checks the UniqueId helpers.
 */
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "foundation/UniqueId.h"
#include "foundation/uDllSystemInfo.h"
#include "platform/FileRoot.h"
#include "tests/support/TestData.h"

namespace {

// Host path of the C library: a real shared library without "Get".
std::string CLibraryPath() {
    // dladdr on a C library function reports the file that function was loaded from. This gives a
    // real library path without shipping one, or an empty string if the lookup fails.
    Dl_info info{};
    EXPECT_NE(dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &info), 0);
    return info.dli_fname ? info.dli_fname : "";
}

class DLLObjectTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directory(Folder + "/dll"); }
    std::string Folder = TestData::ScratchDir();
    TFileRoot Files{Folder};
};

TEST_F(DLLObjectTest, LoadingFailsWithAReasonAndKeepsTheFirstLibrary) {
    TDllSystemInfo info;
    // With no file present yet, the error says the library was not found.
    EXPECT_FALSE(info.LoadDLL(Files, "DLL\\SystemInfo.dll"));
    EXPECT_NE(info.Error().find("no such library"), std::string::npos);

    // The file on disk differs from the requested name in letter case and separators, yet it is
    // found: the reason is no longer "no such library", and loading still fails because the
    // content is not a library.
    std::ofstream(Folder + "/dll/systeminfo.dll") << "MZ not for this system";
    EXPECT_FALSE(info.LoadDLL(Files, "DLL\\SystemInfo.dll"));
    EXPECT_EQ(info.Module, nullptr);
    EXPECT_FALSE(info.Error().empty());

    // A real library without the export still binds, and answers nothing.
    std::string libc = CLibraryPath();
    ASSERT_TRUE(info.LoadDLL(Files, libc));
    EXPECT_EQ(info.Get, nullptr);
    EXPECT_EQ(info.GetInfo("OS,Name"), "");
    void* first = info.Module;
    // A second LoadDLL on an object that already holds a module fails and leaves the first handle
    // in place.
    EXPECT_FALSE(info.LoadDLL(Files, libc));
    EXPECT_EQ(info.Module, first);
    EXPECT_FALSE(info.ModuleFileName.empty());
}

// FailingGet writes text but returns 0, so GetInfo must ignore the buffer when the result is zero.
// FullGet fills all kBufferSize bytes with no terminator, and GetInfo still returns exactly 1024
// characters.
int32_t FailingGet(const char*, char* buffer) {
    std::strcpy(buffer, "written anyway");
    return 0;
}
int32_t FullGet(const char*, char* buffer) {
    std::memset(buffer, 'x', TDllSystemInfo::kBufferSize);
    return 1;
}

TEST_F(DLLObjectTest, AnswersFollowTheResultAndTheBuffer) {
    TDllSystemInfo info;
    info.Get = &FailingGet;
    EXPECT_EQ(info.GetInfo("OS,Name"), "");
    info.Get = &FullGet;
    EXPECT_EQ(info.GetInfo("OS,Name"), std::string(1024, 'x'));
}

#ifdef KEL_SYSTEMINFO_LIBRARY
// The program's own library, found under its Windows name in a game's "DLL" folder.
TEST_F(DLLObjectTest, TheSystemInformationLibraryAnswersByKey) {
    // The library is copied under a ".so" name while the request says ".dll", so the loader swaps
    // the extension. Keys match in any letter case, unknown keys give an empty answer, memory
    // answers are digits only, and drive answers contain '/' paths.
    std::filesystem::copy_file(KEL_SYSTEMINFO_LIBRARY, Folder + "/dll/SystemInfo.so");
    TDllSystemInfo info;
    ASSERT_TRUE(info.LoadDLL(Files, "DLL\\SystemInfo.dll"));
    EXPECT_NE(info.Get, nullptr);
    EXPECT_FALSE(info.GetInfo("OS,Name").empty());
    EXPECT_FALSE(info.GetInfo("os,build").empty());
    EXPECT_EQ(info.GetInfo("No,Such,Key"), "");
    EXPECT_EQ(info.GetInfo("DirectX,Version"), "");
    for (const char* key : {"MEM,TotalMemory", "Mem,Total", "MEM,AvailMemory"}) {
        std::string bytes = info.GetInfo(key);
        ASSERT_FALSE(bytes.empty()) << key;
        EXPECT_EQ(bytes.find_first_not_of("0123456789"), std::string::npos) << key;
    }
    std::string drives = info.GetInfo("DRIVE,drives");
    EXPECT_NE(drives.find('/'), std::string::npos);
    EXPECT_FALSE(info.GetInfo("DRIVE,Total,/").empty());
}

// The ".so" of a ".dll" name is tried first; one that does not load gives way to the name as
// written, and the reason of the first failure is kept when neither loads.
TEST_F(DLLObjectTest, AnUnloadableSoGivesWayToTheNameAsWritten) {
    // The broken ".so" makes the request fail, and the error names that file. Once a real library
    // sits under the ".dll" name, loading succeeds from it.
    std::ofstream(Folder + "/dll/systeminfo.so") << "not a library";
    TDllSystemInfo broken;
    EXPECT_FALSE(broken.LoadDLL(Files, "DLL\\SystemInfo.dll"));
    EXPECT_NE(broken.Error().find("systeminfo.so: "), std::string::npos) << broken.Error();

    std::filesystem::copy_file(KEL_SYSTEMINFO_LIBRARY, Folder + "/dll/SystemInfo.dll");
    TDllSystemInfo info;
    ASSERT_TRUE(info.LoadDLL(Files, "DLL\\SystemInfo.dll")) << info.Error();
    EXPECT_NE(info.ModuleFileName.find("SystemInfo.dll"), std::string::npos);
    EXPECT_NE(info.Get, nullptr);
}
#endif

TEST(MiscWinTest, MixingKeepsValuesApartAndIdentifiersAreHex) {
    // Passing 4096 spread-out inputs through MixBits yields 4096 distinct outputs. CreateUniqueID
    // gives 32 uppercase hex characters, and two calls differ.
    std::set<uint32_t> seen;
    for (uint32_t v = 0; v < 4096; ++v)
        seen.insert(UniqueId::MixBits(v * 0x9E3779B9u));
    EXPECT_EQ(seen.size(), 4096u);

    std::string a = UniqueId::CreateUniqueID(), b = UniqueId::CreateUniqueID();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(a, b);
}

}  // namespace
