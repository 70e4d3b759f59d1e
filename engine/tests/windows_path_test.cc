// Windows callers name files in the ANSI code page; SQLite takes UTF-8.
// A folder whose name is not ASCII must open all the same.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "fixture.h"
#include "engine/client_api.h"

namespace engine_test {
namespace {

// `wide` in the ANSI code page, or empty when that code page lacks a character.
std::string InAnsiCodePage(const std::wstring& wide) {
  BOOL defaulted = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr,
                              0, nullptr, &defaulted);
  if (n <= 0 || defaulted) return {};
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), bytes.data(), n,
                      nullptr, &defaulted);
  return bytes;
}

TEST(WindowsPath, NonAsciiFolderInTheAnsiCodePage) {
  const std::string base = ScratchFolder("WindowsPath");
  for (const std::wstring& folder : {std::wstring(L"\u30c7\u30fc\u30bf"), std::wstring(L"caf\u00e9")}) {
    const std::string ansi = InAnsiCodePage(folder);
    if (ansi.empty() || ansi == std::string(ansi.size(), '?')) continue;
    std::filesystem::create_directories(std::filesystem::path(base) / folder);
    const std::string path = base + "\\" + ansi + "\\fixture.dat";
    ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(base) / folder / L"fixture.dat"))
        << "the file went elsewhere than the folder named";
    Caller caller;
    ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(caller.Get(12, 0), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
    return;
  }
  GTEST_SKIP() << "the ANSI code page holds none of the names tried";
}

}  // namespace
}  // namespace engine_test
