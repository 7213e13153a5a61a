// Without a usable SimConnect.dll every open fails, and the reason names the file and what the
// user must copy where; a library that appears later is taken.
#include "platform/simconnect.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vrx {
namespace {

std::filesystem::path programFolder() {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
    return std::filesystem::path(std::wstring(buffer, n)).parent_path();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SimConnectMissingLibrary, OpensFailWithAReasonThatSaysWhatToCopyWhere) {
    const std::filesystem::path library = programFolder() / "SimConnect.dll";
    std::filesystem::remove(library);
    const std::string folder = (programFolder() / "SimConnect.dll").string();

    ScHandle handle;
    EXPECT_EQ(SimConnect_Open(&handle, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Fail);
    EXPECT_FALSE(handle);
    std::string problem = scClientLibraryProblem();
    EXPECT_TRUE(contains(problem, "SimConnect.dll not found")) << problem;
    EXPECT_TRUE(contains(problem, folder)) << problem;
    EXPECT_TRUE(contains(problem, "Prepar3D v5 or v6 SDK")) << problem;
    EXPECT_TRUE(contains(problem, "folder of tarnwick_p3d.exe")) << problem;
    // Waiting: the next attempt fails the same way.
    EXPECT_EQ(SimConnect_Open(&handle, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Fail);
    EXPECT_EQ(scClientLibraryProblem(), problem);

    // A file of that name that is no library.
    std::ofstream(library, std::ios::binary) << "not a library";
    EXPECT_EQ(SimConnect_Open(&handle, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Fail);
    problem = scClientLibraryProblem();
    EXPECT_TRUE(contains(problem, "cannot be loaded")) << problem;
    EXPECT_TRUE(contains(problem, folder)) << problem;
    EXPECT_TRUE(contains(problem, "64-bit")) << problem;
    std::filesystem::remove(library);
    EXPECT_EQ(scCallsWithoutConnection(), 0u);
}

}  // namespace
}  // namespace vrx
