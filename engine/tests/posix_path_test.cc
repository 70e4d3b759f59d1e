// Linux callers name files in bytes of the locale's encoding (UTF-8). Only a
// regular file is opened, and a FIFO or a device is answered at once
// instead of being waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "fixture.h"
#include "engine/client_api.h"

namespace engine_test {
namespace {

TEST(PosixPath, FifosAndDevicesAreNoDataFiles) {
  const std::string folder = ScratchFolder("PosixPathDevices");
  ASSERT_EQ(mkfifo((folder + "/pipe.dat").c_str(), 0600), 0);
  std::filesystem::create_symlink("pipe.dat", folder + "/to-pipe.dat");
  for (const std::string& name : {folder + "/pipe.dat", folder + "/to-pipe.dat", std::string("/dev/null"),
                                  std::string("/dev/zero"), std::string("/dev/tty")}) {
    for (int16_t mode : {ENGINE_OPEN_NORMAL, ENGINE_OPEN_READ_ONLY}) {
      SCOPED_TRACE(name + " mode " + std::to_string(mode));
      Caller caller;
      EXPECT_EQ(OpenWithinASecond(caller, name, mode), ENGINE_STATUS_NOT_A_RECORD_FILE);
    }
  }
}

// UTF-8 never holds 0x5C inside a character, so `\` stays a separator here:
// kanji whose code-page-932 form ends in 0x5C name files and folders like any other.
TEST(PosixPath, KanjiNamesInAFileAndAFolder) {
  const std::string folder = ScratchFolder("PosixPathKanji");
  std::filesystem::create_directories(folder + "/表");
  for (const std::string& name :
       {folder + "/予定表.mkd", folder + "/ソフト.mkd", folder + "/表/能力申告.mkd", folder + "\\表\\十予.mkd"}) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(name));
    std::string stored = name;
    for (char& c : stored)
      if (c == '\\') c = '/';
    EXPECT_TRUE(std::filesystem::is_regular_file(stored)) << "the file went elsewhere than named";
    Caller caller;
    ASSERT_EQ(caller.Open(name), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(caller.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(caller.Code(), "A001");
    EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  }
}

// A symbolic link and a name through `..` reach the file itself: one set of
// companion files, whichever name opened it.
TEST(PosixPath, OtherSpellingsShareTheFilesLog) {
  const std::string folder = ScratchFolder("PosixPathSpellings");
  std::filesystem::create_directories(folder + "/sub");
  const std::string fixture = folder + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(fixture));
  std::filesystem::create_symlink("fixture.dat", folder + "/link.dat");
  Caller by_name, by_link, by_dots;
  ASSERT_EQ(by_name.Open(fixture), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(by_link.Open(folder + "/link.dat"), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(by_dots.Open(folder + "/sub/../fixture.dat"), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(by_link.Insert(Record("A006", "DD", "X4")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(by_dots.Insert(Record("A007", "DD", "X4")), ENGINE_STATUS_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(folder + "/link.dat-wal")) << "the link got a log of its own";
  EXPECT_EQ(by_name.Get(ENGINE_OP_GET_LAST, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(by_name.Code(), "A007");
  for (Caller* caller : {&by_name, &by_link, &by_dots}) EXPECT_EQ(caller->Close(), ENGINE_STATUS_SUCCESS);
}

}  // namespace
}  // namespace engine_test
