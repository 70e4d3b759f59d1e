// The application_name of the engine's server sessions: within the server's
// 63 bytes, printable ASCII, cut before a whole character, and read back
// as it was made.
#include "server/session_name.h"

#include <gtest/gtest.h>

namespace {

engine::SessionName Named(int64_t pid, bool windows, const std::string& client, const std::string& program) {
  engine::SessionName name{pid, windows, {}, program};
  for (size_t i = 0; i < client.size() && i < name.client_id.size(); ++i)
    name.client_id[i] = static_cast<uint8_t>(client[i]);
  return name;
}

TEST(SessionName, FitsTheServerAndReadsBack) {
  const std::string japanese = "\xe9\xa1\xa7\xe5\xae\xa2\xe7\xae\xa1\xe7\x90\x86";  // four characters of 3 bytes
  struct Case {
    const char* what;
    engine::SessionName name;
    std::string kept;  // what is read back of the program's name
  };
  const Case cases[] = {
      {"a short name, whole", Named(4242, false, "AB", "custmenu"), "custmenu"},
      {"a program under wine", Named(296, true, "", "CUSTMENU.EXE"), "CUSTMENU.EXE"},
      // 15 + 32 + 1 bytes before the program's name: 15 bytes are left of 63.
      {"a long client and program, cut at 63 bytes", Named(123456, false, std::string(16, 'a'), "engine_server_lock_test"),
       "engine_server_l"},
      // 35 bytes before it; each character is 9 escaped: 3 fit, never part of the fourth.
      {"characters of several bytes, cut before a whole one", Named(7, false, std::string(12, 'x'), japanese),
       japanese.substr(0, 9)},
      {"the separators and a byte that starts no character", Named(1, false, "", "a/b%\xff"), "a/b%\xff"},
  };
  for (const Case& test : cases) {
    const std::string made = engine::MakeSessionName(test.name);
    EXPECT_LE(made.size(), engine::kSessionNameLimit) << test.what;
    for (char c : made) EXPECT_TRUE(c > 0x20 && c < 0x7f) << test.what << ": " << made;
    engine::SessionName read;
    ASSERT_TRUE(engine::ReadSessionName(made, &read)) << test.what << ": " << made;
    EXPECT_EQ(read.process_id, test.name.process_id) << test.what;
    EXPECT_EQ(read.windows_process, test.name.windows_process) << test.what;
    EXPECT_EQ(read.client_id, test.name.client_id) << test.what;
    EXPECT_EQ(read.program, test.kept) << test.what << ": " << made;
  }
}

TEST(SessionName, OtherNamesAreNotTheEngines) {
  for (const char* text : {"reclink", "psql", "", "reclink//41/x", "reclink/12/4/x", "reclink/12/41/ab%E",
                           "reclink/12/zz/x", "reclink/12"}) {
    engine::SessionName read;
    EXPECT_FALSE(engine::ReadSessionName(text, &read)) << text;
  }
}

}  // namespace
