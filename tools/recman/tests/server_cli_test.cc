// recman on server files, as users run it: the real program, links it
// writes and reads, the test run's own server (fixture pg), and a clear
// message for every link or server that cannot serve.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "customer_layout.h"
#include "recman_folder.h"
#include "test_server.h"

namespace {

namespace fs = std::filesystem;
using engine_test::ServerConnectionString;
using engine_test::ServerFileNameFor;

constexpr const char* kFields = "--fields " CUSTOMER_LAYOUT_FIELDS;
constexpr const char* kCreate = CUSTOMER_LAYOUT_CREATE;

using recman_test::Result;
using recman_test::Slurp;

class ServerRecman : public recman_test::RecmanFolder {
 protected:
  ServerRecman() : RecmanFolder("recman-server") {}

  void SetUp() override {
    RecmanFolder::SetUp();
    server_ = ServerConnectionString();  // also points PGPASSFILE at the run's password file
    name_ = ServerFileNameFor(dir_.string());
    engine_test::DropServerFile(name_);
  }
  Result Run(const std::string& arguments) const { return RecmanFolder::Run(arguments, 60); }
  std::string Quoted(const std::string& text) const { return "'" + text + "'"; }
  // The test server's port, as its connection string names it.
  std::string Port() const {
    const size_t at = server_.find("port=") + 5;
    return server_.substr(at, server_.find(' ', at) - at);
  }

  std::string server_, name_;
};

const std::string kCustomers =
    "C00003\t佐藤一郎\tｻﾄｳｲﾁﾛｳ\t100-0001\t東京都千代田区\t丸の内１－１\t1980.03.03\n"
    "C00001\t山田太郎\tﾔﾏﾀﾞﾀﾛｳ\t530-0001\t大阪府大阪市\t\t1970.01.01\n"
    "C00002\t山田花子\tﾔﾏﾀﾞﾀﾛｳ\t\t\t\t1970.01.01\n";

TEST_F(ServerRecman, CreateLoadDumpStatCheckAndBackupThroughALink) {
  Result create = Run("create " + Path("c.lnk") + " --server " + Quoted(server_) + " --name " + name_ + " " + kCreate);
  ASSERT_EQ(create.exit, 0) << create.err;
  EXPECT_EQ(Slurp(Path("c.lnk")), "recman-link 1\nserver=" + server_ + "\nfile=" + name_ + "\n");
  Write("in.txt", kCustomers);
  Result load = Run("load " + Path("c.lnk") + " " + Path("in.txt") + " " + kFields);
  ASSERT_EQ(load.exit, 0) << load.err;

  Result stat = Run("stat " + Path("c.lnk"));
  ASSERT_EQ(stat.exit, 0) << stat.err;
  EXPECT_NE(stat.out.find("record length: 108\nrecords: 3\nkey 0: offset 0, length 6, unique"), std::string::npos)
      << stat.out;
  Result check = Run("check " + Path("c.lnk"));
  EXPECT_EQ(check.exit, 0) << check.err;

  // The backup is a local file with the same records in the same order in every key.
  Result backup = Run("backup " + Path("c.lnk") + " " + Path("copy.dat"));
  ASSERT_EQ(backup.exit, 0) << backup.err;
  EXPECT_EQ(Run("check " + Path("copy.dat")).exit, 0);
  for (const char* key : {"0", "1", "2"}) {
    SCOPED_TRACE(std::string("key ") + key);
    Result from_server = Run("dump " + Path("c.lnk") + " --key " + key + " " + kFields);
    ASSERT_EQ(from_server.exit, 0) << from_server.err;
    EXPECT_EQ(from_server.out.size(), kCustomers.size());
    EXPECT_EQ(Run("dump " + Path("copy.dat") + " --key " + key + " " + kFields).out, from_server.out);
  }
  EXPECT_EQ(Run("dump " + Path("c.lnk") + " --key 1 " + kFields).out.substr(0, 7), "C00003\t");
  // The layout kept on the server: shown, used by dump without --fields, and kept by the backup.
  Result layout = Run("stat " + Path("c.lnk") + " --layout-only");
  ASSERT_EQ(layout.exit, 0) << layout.err;
  EXPECT_NE(layout.out.find("CustomerCode"), std::string::npos) << layout.out;
  EXPECT_EQ(Run("stat " + Path("copy.dat") + " --layout-only").out, layout.out);
  EXPECT_EQ(Run("dump " + Path("c.lnk")).out, Run("dump " + Path("c.lnk") + " " + kFields).out);

  // A second file of that name on the server, or a link over an existing path, is refused.
  Result again = Run("create " + Path("d.lnk") + " --server " + Quoted(server_) + " --name " + name_ + " " + kCreate);
  EXPECT_EQ(again.exit, 1);
  EXPECT_NE(again.err.find("has a data file of that name already"), std::string::npos) << again.err;
  EXPECT_FALSE(fs::exists(Path("d.lnk")));
  Result over = Run("link " + Path("in.txt") + " --server " + Quoted(server_) + " --name " + name_);
  EXPECT_EQ(over.exit, 1);
  EXPECT_EQ(Slurp(Path("in.txt")), kCustomers);

  // `link` writes a link to the file that is there, and to no other.
  Result link = Run("link " + Path("e.lnk") + " --server " + Quoted(server_) + " --name " + name_);
  ASSERT_EQ(link.exit, 0) << link.err;
  EXPECT_EQ(Run("dump " + Path("e.lnk") + " " + kFields).out.size(), kCustomers.size());
  Result missing = Run("link " + Path("f.lnk") + " --server " + Quoted(server_) + " --name nosuchfile");
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.err.find("has no data file 'nosuchfile'"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(Path("f.lnk")));
}

TEST_F(ServerRecman, APasswordIsNeverWrittenIntoALink) {
  for (const std::string& server : {server_ + " password=secret", std::string("postgresql://reclink:secret@127.0.0.1:1/postgres")}) {
    SCOPED_TRACE(server);
    for (const std::string& command : {"create " + Path("p.lnk") + " --server " + Quoted(server) + " --name " +
                                           name_ + " " + kCreate,
                                       "link " + Path("p.lnk") + " --server " + Quoted(server) + " --name " + name_}) {
      Result result = Run(command);
      EXPECT_EQ(result.exit, 1);
      EXPECT_NE(result.err.find("password file (PGPASSFILE or ~/.pgpass) or a service file"), std::string::npos)
          << result.err;
      EXPECT_FALSE(fs::exists(Path("p.lnk")));
    }
  }
  // Nothing was made on the server either.
  Result link = Run("link " + Path("q.lnk") + " --server " + Quoted(server_) + " --name " + name_);
  EXPECT_EQ(link.exit, 1);
}

// A weaker sslmode written for another machine: create and link refuse it
// (exit 2, nothing made on the server or beside it) unless told to keep it.
// hostaddr takes the connection to the test server on 127.0.0.1 while host
// names another machine, which is what the rule reads.
TEST_F(ServerRecman, AWeakSslmodeForAnotherMachineNeedsAllowPlaintext) {
  const std::string port = Port();
  const std::string remote = "host=db.example hostaddr=127.0.0.1 port=" + port + " user=reclink dbname=postgres";
  // libpq finds the password by the host's name: the run's lines again, for db.example.
  const std::string run_pgpass = std::getenv("PGPASSFILE");
  std::string lines = Slurp(run_pgpass), more;
  for (size_t at = 0; (at = lines.find("127.0.0.1:", at)) != std::string::npos; at += 10)
    more += "db.example:" + lines.substr(at + 10, lines.find('\n', at) - at - 10) + "\n";
  Write("pgpass", lines + more);
  fs::permissions(Path("pgpass"), fs::perms::owner_read | fs::perms::owner_write);
  setenv("PGPASSFILE", Path("pgpass").c_str(), 1);
  for (const char* mode : {"disable", "prefer", "require"}) {
    SCOPED_TRACE(mode);
    const std::string server = Quoted(remote + " sslmode=" + mode);
    Result refused = Run("create " + Path("w.lnk") + " --server " + server + " --name " + name_ + " " + kCreate);
    EXPECT_EQ(refused.exit, 2);
    EXPECT_NE(refused.err.find(std::string("sslmode=") + mode), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--allow-plaintext"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(Path("w.lnk")));
    EXPECT_EQ(Run("link " + Path("w.lnk") + " --server " + Quoted(server_) + " --name " + name_).exit, 1)
        << "the refused create made the file on the server";
  }
  // Told to keep it: made, and a second link by the same text too, which
  // --server-of copies only with the same permission.
  const std::string plain = Quoted(remote + " sslmode=disable");
  ASSERT_EQ(Run("create " + Path("w.lnk") + " --server " + plain + " --name " + name_ + " " + kCreate +
                " --allow-plaintext").exit, 0);
  EXPECT_EQ(Run("link " + Path("x.lnk") + " --server " + plain + " --name " + name_).exit, 2);
  EXPECT_EQ(Run("link " + Path("x.lnk") + " --server-of " + Path("w.lnk") + " --name " + name_).exit, 2);
  EXPECT_EQ(Run("link " + Path("x.lnk") + " --server-of " + Path("w.lnk") + " --name " + name_ +
                " --allow-plaintext").exit, 0);
  EXPECT_EQ(Run("stat " + Path("x.lnk")).exit, 0);
  // To this machine any sslmode is the link's own business.
  EXPECT_EQ(Run("link " + Path("y.lnk") + " --server " + Quoted(server_ + " sslmode=disable") + " --name " + name_).exit,
            0);
  setenv("PGPASSFILE", run_pgpass.c_str(), 1);
}

// A link that cannot be written: nothing is made on the server for it.
TEST_F(ServerRecman, CreateIntoAMissingFolderMakesNothingOnTheServer) {
  Result refused = Run("create " + Path("no/such/folder/c.lnk") + " --server " + Quoted(server_) + " --name " + name_ +
                       " " + kCreate);
  EXPECT_EQ(refused.exit, 1);
  EXPECT_NE(refused.err.find("the link's folder does not exist"), std::string::npos) << refused.err;
  EXPECT_EQ(Run("link " + Path("c.lnk") + " --server " + Quoted(server_) + " --name " + name_).exit, 1)
      << "the refused create made the file on the server";
  EXPECT_EQ(Run("create " + Path("c.lnk") + " --server " + Quoted(server_) + " --name " + name_ + " " + kCreate).exit, 0);
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().string().find(".probe-"), std::string::npos) << "a probe left behind: " << entry.path();
}

TEST_F(ServerRecman, EachBadLinkOrRefusingServerHasItsMessage) {
  ASSERT_EQ(Run("create " + Path("c.lnk") + " --server " + Quoted(server_) + " --name " + name_ + " " + kCreate).exit, 0);
  const std::string port = Port();
  Write("wrong-pgpass", "127.0.0.1:" + port + ":*:reclink:not-the-password\n");
  fs::permissions(Path("wrong-pgpass"), fs::perms::owner_read | fs::perms::owner_write);
  const struct {
    const char* what;
    std::string text;  // the link's content; empty: no link at all
    std::string env;
    const char* status;  // as stat, check and dump name it
    std::string reason;  // in every command's message
  } cases[] = {
      {"missing", "", "", "status 12", ""},
      {"truncated", "recman-link 1\nserver=" + server_.substr(0, 10), "", "status 30", "file= is missing"},
      {"hand-broken", "recman-link 1\nserver=" + server_ + "\nfile=" + name_ + "\nuser = me\n", "", "status 30",
       "bad link: line 4: unknown key 'user '"},
      {"another version", "recman-link 3\nserver=" + server_ + "\nfile=" + name_ + "\n", "", "status 30",
       "bad link: line 1: the first line must be exactly 'recman-link 1'"},
      {"holding a password", "recman-link 1\nserver=" + server_ + " password=x\nfile=" + name_ + "\n", "",
       "status 20 (server unavailable", "keep it in a password file"},
      {"wrong password", "recman-link 1\nserver=" + server_ + "\nfile=" + name_ + "\n",
       "PGPASSFILE=" + Path("wrong-pgpass") + " ", "status 20", "password authentication failed"},
      {"closed port", "recman-link 1\nserver=host=127.0.0.1 port=1 user=reclink\nfile=" + name_ + "\n", "",
       "status 20", "Connection refused"},
      {"no such file", "recman-link 1\nserver=" + server_ + "\nfile=nosuchfile\n", "", "status 12 (file not found)",
       "the server has no data file 'nosuchfile'"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    fs::remove(Path("case.lnk"));
    if (!test.text.empty()) Write("case.lnk", test.text);
    for (const std::string command : {"stat", "check", "dump", "backup"}) {
      SCOPED_TRACE(command);
      const std::string extra = command == "dump" ? std::string(" ") + kFields : command == "backup" ? " " + Path("never.dat") : "";
      const std::string shell = "env " + test.env + RECMAN_PATH + " " + command + " " + Path("case.lnk") + extra;
      int status = std::system((shell + " >" + Path("out.txt") + " 2>" + Path("err.txt") + " </dev/null").c_str());
      EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
      const std::string err = Slurp(Path("err.txt"));
      if (command != "backup") {
        EXPECT_NE(err.find(test.status), std::string::npos) << err;
      }
      EXPECT_NE(err.find(test.reason), std::string::npos) << err;
      EXPECT_FALSE(fs::exists(Path("never.dat")));
    }
  }
}

}  // namespace

namespace {

// A local file moves to a server: create there with its layout, copy, check;
// and back again into a new local file, with the same records in every key.
TEST_F(ServerRecman, CopyMovesAFileBetweenALocalFileAndAServer) {
  ASSERT_EQ(Run("create " + Path("local.dat") + " " + kCreate).exit, 0);
  Write("in.txt", kCustomers);
  ASSERT_EQ(Run("load " + Path("local.dat") + " " + Path("in.txt") + " " + kFields).exit, 0);
  Result layout = Run("stat " + Path("local.dat") + " --layout-only");
  ASSERT_EQ(layout.exit, 0) << layout.err;
  Write("f.layout", layout.out);
  Result create = Run("create " + Path("moved.lnk") + " --server " + Quoted(server_) + " --name " + name_ +
                      " --layout " + Path("f.layout"));
  ASSERT_EQ(create.exit, 0) << create.err;
  Result copy = Run("copy " + Path("local.dat") + " " + Path("moved.lnk"));
  ASSERT_EQ(copy.exit, 0) << copy.err;
  EXPECT_EQ(copy.out, "3 records copied\n");
  EXPECT_EQ(Run("check " + Path("moved.lnk")).exit, 0);
  Result again = Run("copy " + Path("local.dat") + " " + Path("moved.lnk"));
  EXPECT_EQ(again.exit, 1);
  EXPECT_NE(again.err.find("holds records already"), std::string::npos) << again.err;

  ASSERT_EQ(Run("create " + Path("back.dat") + " --layout " + Path("f.layout")).exit, 0);
  Result back = Run("copy " + Path("moved.lnk") + " " + Path("back.dat"));
  ASSERT_EQ(back.exit, 0) << back.err;
  for (const char* key : {"0", "1", "2"}) {
    SCOPED_TRACE(std::string("key ") + key);
    const std::string local = Run("dump " + Path("local.dat") + " --key " + key).out;
    EXPECT_EQ(local.size(), kCustomers.size());
    EXPECT_EQ(Run("dump " + Path("moved.lnk") + " --key " + key).out, local);
    EXPECT_EQ(Run("dump " + Path("back.dat") + " --key " + key).out, local);
  }
}

}  // namespace

namespace {

// A backup of a server file restores over it: the records as they were, in
// one transaction; a copy of another definition or layout is refused.
TEST_F(ServerRecman, RestoreFromABackupReplacesTheServerFilesRecords) {
  ASSERT_EQ(Run("create " + Path("c.lnk") + " --server " + Quoted(server_) + " --name " + name_ + " " + kCreate).exit, 0);
  Write("in.txt", kCustomers);
  ASSERT_EQ(Run("load " + Path("c.lnk") + " " + Path("in.txt")).exit, 0);
  ASSERT_EQ(Run("backup " + Path("c.lnk") + " " + Path("copy.dat")).exit, 0);
  const std::string before = Run("dump " + Path("c.lnk") + " --key 1").out;
  Write("more.txt", "C00009\t新規\tｼﾝｷ\t\t\t\t2000.01.01\n");
  ASSERT_EQ(Run("load " + Path("c.lnk") + " " + Path("more.txt")).exit, 0);
  ASSERT_NE(Run("dump " + Path("c.lnk") + " --key 1").out, before);

  Result restore = Run("restore " + Path("copy.dat") + " " + Path("c.lnk"));
  ASSERT_EQ(restore.exit, 0) << restore.err;
  EXPECT_EQ(Run("dump " + Path("c.lnk") + " --key 1").out, before);
  EXPECT_EQ(Run("check " + Path("c.lnk")).exit, 0);
  // Later inserts still go after every duplicate the backup held.
  ASSERT_EQ(Run("load " + Path("c.lnk") + " " + Path("more.txt")).exit, 0);
  EXPECT_EQ(Run("check " + Path("c.lnk")).exit, 0);

  ASSERT_EQ(Run("create " + Path("other.dat") + " --record 108 --key 0,6").exit, 0);
  Result other = Run("restore " + Path("other.dat") + " " + Path("c.lnk"));
  EXPECT_EQ(other.exit, 1);
  EXPECT_NE(other.err.find("differ"), std::string::npos) << other.err;
  EXPECT_EQ(Run("stat " + Path("c.lnk")).out.find("records: 4") != std::string::npos, true);
}

// A damaged server file: check says so and advises what works for a link,
// and that works: recover copies every record row into a new local file,
// which restore can put back once the file is sound again.
TEST_F(ServerRecman, CheckOfADamagedLinkAdvisesARecoverThatWorks) {
  ASSERT_EQ(Run("create " + Path("c.lnk") + " --server " + Quoted(server_) + " --name " + name_ + " " + kCreate).exit, 0);
  Write("in.txt", kCustomers);
  ASSERT_EQ(Run("load " + Path("c.lnk") + " " + Path("in.txt")).exit, 0);
  const std::string records = Run("dump " + Path("c.lnk") + " --raw").out;
  {
    engine_test::ServerSession session;
    session.Exec("DELETE FROM \"" + name_ + "\".entries WHERE key = 1 AND id = 2");
  }
  Result check = Run("check " + Path("c.lnk"));
  EXPECT_EQ(check.exit, 1);
  EXPECT_NE(check.err.find("key 1: 1 records are missing from the index"), std::string::npos) << check.err;
  const std::string advice = "recman recover " + Path("c.lnk") + " NEW";
  EXPECT_NE(check.err.find(advice), std::string::npos) << check.err;
  EXPECT_NE(check.err.find("new local file NEW"), std::string::npos) << check.err;

  Result recover = Run("recover " + Path("c.lnk") + " " + Path("new.dat"));
  EXPECT_EQ(recover.exit, 0) << recover.err;
  EXPECT_EQ(Run("check " + Path("new.dat")).exit, 0);
  EXPECT_EQ(Run("dump " + Path("new.dat") + " --raw").out, records);
}

}  // namespace

namespace {

// A server file's auto-numbered key: load numbers zeros from its sequence;
// stat shows the counter; a backup carries it, a restore never moves it back.
TEST_F(ServerRecman, AutoNumberedKeyOnAServerFileThroughLoadBackupAndRestore) {
  Write("orders.layout",
        "record 12\n"
        "field OrderNo  4 int\n"
        "field Customer 6 text\n"
        "field Quantity 2 int-be\n"
        "key OrderNo autoinc\n"
        "key Customer dup\n");
  const std::string link = Path("o.lnk");
  Result create = Run("create " + link + " --server " + Quoted(server_) + " --name " + name_ + " --layout " +
                      Path("orders.layout"));
  ASSERT_EQ(create.exit, 0) << create.err;
  Write("orders.txt", "0\tC00018\t3\n0\tC00022\t1\n20\tC00030\t-2\n0\tC00018\t7\n");
  Result load = Run("load " + link + " " + Path("orders.txt"));
  ASSERT_EQ(load.exit, 0) << load.err;
  EXPECT_EQ(Run("dump " + link).out, "1\tC00018\t3\n2\tC00022\t1\n20\tC00030\t-2\n21\tC00018\t7\n");
  auto counter = [&](const std::string& file) {
    const std::string out = Run("stat " + file).out;
    const size_t at = out.find("  counter: ");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
  };
  EXPECT_EQ(counter(link), "  counter: 21 (the next insert of 0 gets 22)");
  ASSERT_EQ(Run("backup " + link + " " + Path("o.bak")).exit, 0);
  EXPECT_EQ(counter(Path("o.bak")), "  counter: 21 (the next insert of 0 gets 22)");
  Write("more.txt", "0\tC00040\t1\n");
  ASSERT_EQ(Run("load " + link + " " + Path("more.txt")).exit, 0);
  Result restore = Run("restore " + Path("o.bak") + " " + link);
  ASSERT_EQ(restore.exit, 0) << restore.err;
  EXPECT_EQ(counter(link), "  counter: 22 (the next insert of 0 gets 23)");
  EXPECT_EQ(Run("check " + link).exit, 0);
}

}  // namespace
