// Windows callers name files in the ANSI code page; SQLite takes UTF-8.
// A folder whose name is not ASCII must open all the same, a double-byte
// character whose second byte is 0x5C is no separator, and device names are
// answered at once without being opened.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <set>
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

// 表, ソ, 能, 予, 十 and 申 all end in 0x5C in code page 932. The run that sets
// ENGINE_TEST_CODE_PAGE=932 (with LANG=ja_JP.UTF-8 under wine) must get that
// code page; elsewhere the test has nothing to show.
TEST(WindowsPath, KanjiWithATrailingBackslashByteInAFileAndAFolder) {
  const char* wanted = std::getenv("ENGINE_TEST_CODE_PAGE");
  if (GetACP() != 932) {
    if (wanted) FAIL() << "code page " << GetACP() << " instead of " << wanted
                       << ": is the ja_JP.UTF-8 locale there (scripts/setup makes it)?";
    GTEST_SKIP() << "the ANSI code page is not 932";
  }
  ASSERT_EQ(InAnsiCodePage(L"\u8868"), "\x95\x5c");
  const std::string base = ScratchFolder("WindowsPathKanji");
  const std::filesystem::path wide_base(base);
  std::filesystem::create_directories(wide_base / L"\u8868");  // 表
  const std::wstring names[] = {
      L"\u4e88\u5b9a\u8868.mkd",                 // 予定表.mkd
      L"\u30bd\u30d5\u30c8.mkd",                 // ソフト.mkd
      L"\u8868\\\u80fd\u529b\u7533\u544a.mkd",  // 表\能力申告.mkd
      L"\u8868/\u5341\u4e88.mkd",                // 表/十予.mkd
  };
  std::set<std::filesystem::path> expected;
  for (const std::wstring& name : names) {
    const std::string ansi = InAnsiCodePage(name);
    ASSERT_FALSE(ansi.empty());
    const std::string path = base + "\\" + ansi;
    SCOPED_TRACE(path);
    ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
    const std::filesystem::path stored = (wide_base / name).lexically_normal();
    EXPECT_TRUE(std::filesystem::is_regular_file(stored)) << "the file went elsewhere than named";
    expected.insert(stored);
    // Its lock table, named after the same canonical path (left after the last close).
    expected.insert(std::filesystem::path(stored.wstring() + L"-lck"));
    Caller caller;
    ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(caller.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(caller.Code(), "A001");
    EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(wide_base))
    if (entry.is_regular_file()) {
      EXPECT_TRUE(expected.count(entry.path().lexically_normal())) << "stray file " << entry.path();
    }
}

TEST(WindowsPath, DeviceNamesAreAnsweredAtOnce) {
  const std::string folder = ScratchFolder("WindowsPathDevices");
  for (const char* name : {"AUX", "aux.mkd", "COM1", "com9.dat", "Lpt1", "LPT3.txt.mkd", "NUL", "nul",
                                  "CON", "prn.dat", "CONOUT$", "aux .mkd"}) {
    for (const std::string& path : {std::string(name), folder + "\\" + name, folder + "/" + name}) {
      SCOPED_TRACE(path);
      Caller caller;
      EXPECT_EQ(OpenWithinASecond(caller, path), ENGINE_STATUS_NOT_A_RECORD_FILE);
    }
  }
  // Names that only look like devices are ordinary files.
  for (const std::string name : {"COM10.mkd", "auxiliary.mkd", "lpt.mkd", "con1.mkd"}) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(folder + "\\" + name));
    Caller caller;
    EXPECT_EQ(OpenWithinASecond(caller, folder + "\\" + name), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  }
}

}  // namespace
}  // namespace engine_test
