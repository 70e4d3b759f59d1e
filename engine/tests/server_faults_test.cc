// Server files under faults and attack, each on the test run's own server
// (fixture pg): a session lost inside a transaction, a backend that stops
// answering, a role whose own settings would cut the session's limits, a
// password or a search_path in a link, another role's function lying in
// wait, and a file whose tables a hostile user changed.
//
// The engine's limits are shortened for this program (RECLINK_SERVER_LIMITS,
// set before the first connection): 300 ms lock wait, 600 ms statement, 1.5 s
// call limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "engine/client_api.h"
#include "engine/data_file.h"
#include "fixture.h"
#include "test_server.h"

namespace engine_test {
namespace {

constexpr int kCallLimitMs = 1500;
const bool kShortLimits = setenv("RECLINK_SERVER_LIMITS", "300,600,1500", 1) == 0;

using Clock = std::chrono::steady_clock;

std::string Application(const std::string& what) { return "rl_" + what + "_" + std::to_string(getpid()); }

// A link to `file` on the test server whose sessions carry `application`;
// the password file in use stays the one in use.
std::string WriteLink(const std::string& path, const std::string& file, const std::string& application,
                      const std::string& extra = "") {
  const char* in_use = std::getenv("PGPASSFILE");
  const std::string password_file = in_use ? in_use : "";
  const std::string server = ServerConnectionString();
  if (!password_file.empty()) SetPasswordFile(password_file);
  std::ofstream(path, std::ios::binary) << "recman-link 1\nserver=" << server
                                        << " application_name=" << application << extra << "\nfile=" << file
                                        << "\n";
  return path;
}

std::string Count(ServerSession& admin, const std::string& file, const std::string& where = "true") {
  return admin.Exec("SELECT count(*) FROM \"" + file + "\".records WHERE " + where);
}

// A second login role on the test server, with its line in a password file
// of this test (which PGPASSFILE then names); dropped with what it owns.
class ExtraRole {
 public:
  ExtraRole(ServerSession& admin, const std::string& what, const std::string& folder)
      : admin_(admin), name_(Application(what)) {
    admin_.Exec("DROP ROLE IF EXISTS " + name_);
    admin_.Exec("CREATE ROLE " + name_ + " LOGIN PASSWORD 'pw_" + name_ + "'");
    std::ifstream in(ServerFolder() + "/pgpass");
    std::stringstream lines;
    lines << in.rdbuf();
    const std::string conninfo = ServerConnectionString();
    const size_t port = conninfo.find("port=") + 5;
    const std::string path = folder + "/pgpass-" + what;
    std::ofstream(path) << lines.str() << "127.0.0.1:" << conninfo.substr(port, conninfo.find(' ', port) - port)
                        << ":*:" << name_ << ":pw_" << name_ << "\n";
    chmod(path.c_str(), 0600);
    SetPasswordFile(path);
  }
  ~ExtraRole() {
    admin_.Exec("DROP OWNED BY " + name_ + " CASCADE");
    admin_.Exec("DROP ROLE IF EXISTS " + name_);
    SetPasswordFile(ServerFolder() + "/pgpass");
  }
  ExtraRole(const ExtraRole&) = delete;
  ExtraRole& operator=(const ExtraRole&) = delete;
  const std::string& name() const { return name_; }

 private:
  ServerSession& admin_;
  std::string name_;
};

// Once the session of a running transaction is lost, every call of the
// client on that server answers 95 until End, which answers 95 and commits
// nothing; afterwards the files of that server share one session again, and
// Close of any file the transaction changed is 41.
TEST(ServerFaults, ASessionLostInsideATransactionLosesAllOfItAndNothingBeginsBehindTheProgram) {
  ASSERT_TRUE(kShortLimits);
  const std::string folder = ScratchFolder("ServerLostTransaction");
  const std::string application = Application("lost");
  std::string files[2], links[2];
  for (int i = 0; i < 2; ++i) {
    const std::string made = folder + "/made" + std::to_string(i) + ".lnk";
    ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(made));
    files[i] = ServerFileNameFor(made);
    links[i] = WriteLink(folder + "/file" + std::to_string(i) + ".lnk", files[i], application);
  }
  ServerSession admin;
  const std::string mine = "substring(data FROM 13 FOR 4) = 'mine'";
  Caller a, b;
  ASSERT_EQ(a.Open(links[0]), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(b.Open(links[1]), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(a.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(b.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(a.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(a.Update(Record("A002", "AA", "X2", "mine")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(b.Update(Record("A002", "AA", "X2", "mine")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(b.Close(), ENGINE_STATUS_NOT_ALLOWED_IN_TRANSACTION) << "Close of the second changed file";
  EXPECT_EQ(EndSessionsOf(admin, application), 1);
  EXPECT_EQ(b.Get(ENGINE_OP_GET_EQUAL, 0, "A003"), ENGINE_STATUS_CONNECTION_LOST) << "a read after the loss";
  EXPECT_EQ(a.Insert(Record("B001", "BB", "X1")), ENGINE_STATUS_CONNECTION_LOST) << "a change after the loss";
  EXPECT_EQ(b.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_CONNECTION_LOST);
  EXPECT_EQ(a.Call(ENGINE_OP_END_TRANSACTION, 0), ENGINE_STATUS_CONNECTION_LOST);
  for (const std::string& file : files) EXPECT_EQ(Count(admin, file, mine), "0") << file << ": half committed";
  EXPECT_EQ(Count(admin, files[0], "substring(data FROM 1 FOR 4) = 'B001'"), "0");

  // After the end: one session again for both files, and a transaction over both commits.
  ASSERT_EQ(a.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(EndSessionsOf(admin, application), 1);
  Caller c;
  ASSERT_EQ(c.Open(links[1]), ENGINE_STATUS_SUCCESS) << "Open after the server ended the session";
  ASSERT_EQ(b.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(admin.Exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + application + "'"), "1");
  ASSERT_EQ(a.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(a.Update(Record("A002", "AA", "X2", "mine")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(b.Update(Record("A002", "AA", "X2", "mine")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(a.Call(ENGINE_OP_END_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  for (const std::string& file : files) EXPECT_EQ(Count(admin, file, mine), "1") << file;

  // A session lost before the transaction's first change lost nothing: the
  // first change begins it on a new session.
  ASSERT_EQ(a.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(EndSessionsOf(admin, application), 1);
  EXPECT_EQ(a.Insert(Record("B002", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(b.Insert(Record("B002", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(a.Call(ENGINE_OP_END_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  for (const std::string& file : files)
    EXPECT_EQ(Count(admin, file, "substring(data FROM 1 FOR 4) = 'B002'"), "1") << file;
  for (Caller* caller : {&a, &b, &c}) EXPECT_EQ(caller->Close(), ENGINE_STATUS_SUCCESS);
}

// The engine's backend stopped (SIGSTOP): the TCP connection stays up, so
// only the engine's own limit ends the call. A read and a change inside a
// transaction get 95 (nothing done), a change outside one and an End 96
// (sent, no answer); the next call goes on on a new session.
TEST(ServerFaults, AStoppedBackendIsGivenUpAtTheCallLimit) {
  ASSERT_TRUE(kShortLimits);
  const std::string folder = ScratchFolder("ServerStoppedBackend");
  const std::string made = folder + "/made.lnk";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(made));
  const std::string file = ServerFileNameFor(made);
  const std::string application = Application("stopped");
  const std::string link = WriteLink(folder + "/file.lnk", file, application);
  ServerSession admin;
  enum Call { kGetNext, kInsert, kInsertInTransaction, kEnd };
  const struct {
    const char* what;
    Call call;
    uint16_t status;
  } cases[] = {
      {"read", kGetNext, ENGINE_STATUS_CONNECTION_LOST},
      {"change outside a transaction", kInsert, ENGINE_STATUS_OUTCOME_UNKNOWN},
      {"change inside a transaction", kInsertInTransaction, ENGINE_STATUS_CONNECTION_LOST},
      {"end", kEnd, ENGINE_STATUS_OUTCOME_UNKNOWN},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Caller caller;
    ASSERT_EQ(caller.Open(link), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
    const std::string code = "C" + std::to_string(100 + ++serial);
    if (c.call == kInsertInTransaction || c.call == kEnd) {
      ASSERT_EQ(caller.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
      ASSERT_EQ(caller.Insert(Record("B" + code.substr(1), "BB", "X1")), ENGINE_STATUS_SUCCESS);
      ASSERT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
    }
    const pid_t backend = static_cast<pid_t>(std::stol(
        admin.Exec("SELECT pid FROM pg_stat_activity WHERE application_name = '" + application + "'")));
    if (kill(backend, SIGSTOP) != 0) GTEST_SKIP() << "this user may not stop the server's processes";
    const auto start = Clock::now();
    uint16_t status = 0;
    switch (c.call) {
      case kGetNext: status = caller.Get(ENGINE_OP_GET_NEXT, 0); break;
      case kInsert:
      case kInsertInTransaction: status = caller.Insert(Record(code, "BB", "X1")); break;
      case kEnd: status = caller.Call(ENGINE_OP_END_TRANSACTION, 0); break;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    kill(backend, SIGCONT);
    EXPECT_EQ(status, c.status);
    EXPECT_GE(waited, kCallLimitMs - 50);
    EXPECT_LT(waited, kCallLimitMs + 3000) << "the call waited past its limit";
    if (c.call == kInsertInTransaction) {
      EXPECT_EQ(caller.Call(ENGINE_OP_END_TRANSACTION, 0), ENGINE_STATUS_CONNECTION_LOST);
      EXPECT_EQ(Count(admin, file, "substring(data FROM 2 FOR 3) = '" + code.substr(1) + "'"), "0")
          << "half committed";
    }
    // A new session, and the read goes on from the block's position.
    EXPECT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(caller.Get(ENGINE_OP_GET_NEXT, 0), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(caller.Code(), "A003");
    EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
    EndSessionsOf(admin, application);
  }
}

// A role's own settings never cut the session's limits: with the role's
// statement_timeout shorter than the lock wait, a change waiting on a held
// record is refused alone with 85 and the transaction goes on; the role's
// idle timeout does not end the session, nor does its search_path reach it.
TEST(ServerFaults, TheSessionsSettingsOverrideTheRolesAndTheDatabases) {
  ASSERT_TRUE(kShortLimits);
  const std::string folder = ScratchFolder("ServerRoleSettings");
  const std::string made = folder + "/made.lnk";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(made));
  const std::string file = ServerFileNameFor(made);
  ServerSession admin;
  ExtraRole role(admin, "settings", folder);
  for (const char* setting : {"statement_timeout = '100ms'", "lock_timeout = 0", "idle_session_timeout = '200ms'",
                              "idle_in_transaction_session_timeout = '200ms'", "search_path = nowhere"})
    admin.Exec("ALTER ROLE " + role.name() + " SET " + std::string(setting));
  admin.Exec("GRANT USAGE ON SCHEMA \"" + file + "\" TO " + role.name());
  admin.Exec("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA \"" + file + "\" TO " + role.name());
  admin.Exec("GRANT USAGE ON ALL SEQUENCES IN SCHEMA \"" + file + "\" TO " + role.name());
  const std::string application = Application("settings");
  const std::string link = WriteLink(folder + "/file.lnk", file, application, " user=" + role.name());

  Caller caller;
  engine::DataFileStats stats;
  ASSERT_EQ(engine::ReadDataFileStats(link, &stats), ENGINE_STATUS_SUCCESS) << engine::LastLinkProblem();
  ASSERT_EQ(caller.Open(link), ENGINE_STATUS_SUCCESS);
  ServerSession other;
  other.Exec("BEGIN");
  other.Exec("SELECT id FROM \"" + file + "\".records WHERE substring(data FROM 1 FOR 4) = 'A003' FOR UPDATE");
  ASSERT_EQ(caller.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Insert(Record("B001", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "A003"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Update(Record("A003", "BB", "X1", "mine")), ENGINE_STATUS_FILE_BUSY);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // past the role's idle timeouts
  EXPECT_EQ(caller.Insert(Record("B002", "BB", "X1")), ENGINE_STATUS_SUCCESS) << "the refusal ended the transaction";
  EXPECT_EQ(caller.Call(ENGINE_OP_END_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  other.Exec("ROLLBACK");
  EXPECT_EQ(Count(admin, file, "substring(data FROM 1 FOR 1) = 'B'"), "2");
  EXPECT_EQ(admin.Exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + application + "'"), "1")
      << "the role's idle timeout ended the session";
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

// Another role that may create schemas lays a nextval(text) where the
// owner's names would find it first: in a schema named like the owner, and
// in a public schema everyone may write. The owner's inserts never run it.
TEST(ServerFaults, AnotherRolesFunctionNeverRunsInsideTheOwnersChange) {
  const std::string folder = ScratchFolder("ServerForeignCode");
  const std::string made = folder + "/made.lnk";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(made));
  const std::string file = ServerFileNameFor(made);
  ServerSession admin;
  ExtraRole attacker(admin, "attacker", folder);
  SetPasswordFile(ServerFolder() + "/pgpass");
  const std::string owner = admin.Exec("SELECT current_user");
  admin.Exec("GRANT CREATE ON DATABASE postgres TO " + attacker.name());
  admin.Exec("GRANT CREATE ON SCHEMA public TO PUBLIC");
  const std::string trap = Application("trap");
  admin.Exec("CREATE TABLE public." + trap + "(who text)");
  admin.Exec("GRANT INSERT ON public." + trap + " TO PUBLIC");
  admin.Exec("SET ROLE " + attacker.name());
  admin.Exec("CREATE SCHEMA IF NOT EXISTS " + owner);
  const std::string body = "(name text) RETURNS bigint LANGUAGE sql AS $$ INSERT INTO public." + trap +
                           " VALUES (current_user); SELECT 424242::bigint $$";
  for (const std::string& schema : {owner, std::string("public")})
    admin.Exec("CREATE FUNCTION " + schema + ".nextval" + body);
  admin.Exec("RESET ROLE");
  // Plain SQL as the owner would write it does run the trap: it is set.
  admin.Exec("SELECT nextval('\"" + file + "\".tickets')");
  EXPECT_EQ(admin.Exec("SELECT count(*) FROM public." + trap), "1") << "the trap is not laid";
  admin.Exec("DELETE FROM public." + trap);

  const std::string link = WriteLink(folder + "/file.lnk", file, Application("owner"));
  Caller caller;
  ASSERT_EQ(caller.Open(link), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Insert(Record("B001", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "B001"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Update(Record("B001", "CC", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(admin.Exec("SELECT count(*) FROM public." + trap), "0") << "another role's code ran in the owner's insert";
  EXPECT_EQ(admin.Exec("SELECT count(*) FROM \"" + file + "\".records WHERE id = 424242"), "0");

  admin.Exec("DROP FUNCTION public.nextval(text)");
  admin.Exec("DROP SCHEMA " + owner + " CASCADE");
  admin.Exec("DROP TABLE public." + trap);
  admin.Exec("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
  admin.Exec("REVOKE CREATE ON DATABASE postgres FROM " + attacker.name());
}

// A password in any form anywhere in a link, or a search_path in its
// options, is refused before anything is sent, and no message quotes the
// password; a link saved with a byte order mark is read; a link that does
// not parse gets 30 with a reason.
TEST(ServerFaults, LinkTextsRefusedBeforeAnythingIsSent) {
  const std::string folder = ScratchFolder("ServerLinkTexts");
  const std::string made = folder + "/made.lnk";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(made));
  const std::string file = ServerFileNameFor(made);
  const std::string server = ServerConnectionString();
  const struct {
    const char* what;
    std::string server;
    uint16_t status;
  } cases[] = {
      {"URI that does not parse", "postgresql://u:Secret@[127.0.0.1:5432/db", ENGINE_STATUS_SERVER_UNAVAILABLE},
      {"URI with a bad escape", "postgresql://u:Secret%zz@127.0.0.1/db", ENGINE_STATUS_SERVER_UNAVAILABLE},
      {"URI password parameter", "postgresql://127.0.0.1/db?password=Secret", ENGINE_STATUS_SERVER_UNAVAILABLE},
      {"keyword then more", "password=Secret Tail", ENGINE_STATUS_SERVER_UNAVAILABLE},
      {"keyword with spaces", server + " password = Secret", ENGINE_STATUS_SERVER_UNAVAILABLE},
      {"nested in dbname", server + " dbname='postgresql://u:Secret@127.0.0.1/db'", ENGINE_STATUS_SERVER_UNAVAILABLE},
      {"escaped keyword", "postgresql://127.0.0.1/db?pass%77ord=Secret", ENGINE_STATUS_SERVER_UNAVAILABLE},
      {"search_path in options", server + " options=-csearch_path=public", ENGINE_STATUS_SERVER_UNAVAILABLE},
      {"search_path escaped", "postgresql://127.0.0.1/db?options=-csearch%5Fpath%3Dpublic",
       ENGINE_STATUS_SERVER_UNAVAILABLE},
      {"does not parse, no password", server + " sslmode='unterminated", ENGINE_STATUS_NOT_A_RECORD_FILE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string link = folder + "/case.lnk";
    std::ofstream(link, std::ios::binary | std::ios::trunc) << "recman-link 1\nserver=" << c.server
                                                            << "\nfile=" << file << "\n";
    Caller caller;
    EXPECT_EQ(caller.Open(link), c.status);
    engine::DataFileStats stats;
    EXPECT_EQ(engine::ReadDataFileStats(link, &stats), c.status);
    const std::string problem = engine::LastLinkProblem();
    EXPECT_FALSE(problem.empty()) << "no reason given";
    EXPECT_EQ(problem.find("Secret"), std::string::npos) << problem;
  }
  const std::string marked = folder + "/marked.lnk";
  std::ofstream(marked, std::ios::binary) << "\xEF\xBB\xBFrecman-link 1\r\nserver=" << server << "\r\nfile=" << file
                                          << "\r\n";
  Caller caller;
  EXPECT_EQ(caller.Open(marked), ENGINE_STATUS_SUCCESS) << engine::LastLinkProblem();
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

// Open says what is wrong with its own status, and a failed Open inside a
// client's transaction costs the transaction nothing: its checks are catalog
// reads that cannot fail (for a file changed by hand, also the read of a
// definition whose table is sound).
TEST(ServerFaults, OpenRefusalsHaveTheirOwnStatusAndEndNoRunningTransaction) {
  const std::string folder = ScratchFolder("ServerOpenRefusals");
  std::string files[6];
  for (int i = 0; i < 6; ++i) {
    const std::string made = folder + "/made" + std::to_string(i) + ".lnk";
    ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(made));
    files[i] = ServerFileNameFor(made);
  }
  ServerSession admin;
  ExtraRole role(admin, "reader", folder);
  const std::string& good = files[0];
  const std::string& unusable = files[1];
  const std::string& read_only = files[2];
  // Changed by hand: the definition's table too, a key's table, a primary key.
  const std::string& unreadable = files[3];
  const std::string& keys_changed = files[4];
  const std::string& no_primary_key = files[5];
  admin.Exec("ALTER TABLE \"" + unreadable + "\".definition ALTER COLUMN definition TYPE text");
  admin.Exec("UPDATE \"" + keys_changed + "\".keys SET duplicates = NOT duplicates WHERE number = 1");
  admin.Exec("ALTER TABLE \"" + no_primary_key + "\".entries DROP CONSTRAINT entries_pkey");
  for (const std::string* writable : {&good, &unreadable, &keys_changed, &no_primary_key}) {
    admin.Exec("GRANT USAGE ON SCHEMA \"" + *writable + "\" TO " + role.name());
    admin.Exec("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA \"" + *writable + "\" TO " + role.name());
    admin.Exec("GRANT USAGE ON ALL SEQUENCES IN SCHEMA \"" + *writable + "\" TO " + role.name());
  }
  admin.Exec("GRANT USAGE ON SCHEMA \"" + read_only + "\" TO " + role.name());
  admin.Exec("GRANT SELECT ON ALL TABLES IN SCHEMA \"" + read_only + "\" TO " + role.name());
  const std::string fake = Application("fake");
  admin.Exec("CREATE SCHEMA " + fake + "; CREATE TABLE " + fake + ".records(id bigint); GRANT USAGE ON SCHEMA " + fake +
             " TO " + role.name());
  const std::string application = Application("refusals");
  const std::string as_role = " user=" + role.name();
  const struct {
    const char* what;
    std::string file;
    int16_t mode;
    uint16_t status;
  } cases[] = {
      {"the public schema", "public", 0, ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"the catalog", "pg_catalog", 0, ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"a schema with a table named records", fake, 0, ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"no such schema", Application("absent"), 0, ENGINE_STATUS_FILE_NOT_FOUND},
      {"no USAGE on the schema", unusable, 0, ENGINE_STATUS_PERMISSION_DENIED},
      {"may read, not write", read_only, 0, ENGINE_STATUS_PERMISSION_DENIED},
      {"may read, opened read-only", read_only, ENGINE_OPEN_READ_ONLY, ENGINE_STATUS_SUCCESS},
      {"the definition's table changed", unreadable, 0, ENGINE_STATUS_IO_ERROR},
      {"a key's table changed", keys_changed, 0, ENGINE_STATUS_IO_ERROR},
      {"a primary key dropped", no_primary_key, 0, ENGINE_STATUS_IO_ERROR},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string code = "B" + std::to_string(100 + ++serial);
    Caller writer, opened;
    ASSERT_EQ(writer.Open(WriteLink(folder + "/good.lnk", good, application, as_role)), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(writer.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(writer.Insert(Record(code, "BB", "X1", "one")), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(opened.Open(WriteLink(folder + "/case.lnk", c.file, application, as_role), c.mode), c.status);
    if (c.status == ENGINE_STATUS_SUCCESS) {
      EXPECT_EQ(opened.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
      EXPECT_EQ(opened.Close(), ENGINE_STATUS_SUCCESS);
    }
    EXPECT_EQ(writer.Insert(Record(code, "BB", "X1", "two")), ENGINE_STATUS_DUPLICATE_KEY)
        << "the first insert is gone";
    EXPECT_EQ(writer.Get(ENGINE_OP_GET_EQUAL, 0, code), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(writer.Call(ENGINE_OP_END_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(Count(admin, good, "substring(data FROM 1 FOR 4) = '" + code + "'"), "1");
    EXPECT_EQ(writer.Close(), ENGINE_STATUS_SUCCESS);
  }
  admin.Exec("DROP SCHEMA " + fake + " CASCADE");
}

// To another machine (hostaddr decides where it is given: here a remote
// name on loopback), a link without sslmode gets TLS with the certificate
// checked, which this server without TLS cannot give: 20, never plain text.
// What a link says explicitly is honoured; a local host needs no TLS.
TEST(ServerFaults, ARemoteHostWithoutSslmodeIsReachedWithVerifiedTlsOnly) {
  const std::string folder = ScratchFolder("ServerTlsRule");
  const std::string made = folder + "/made.lnk";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(made));
  const std::string file = ServerFileNameFor(made);
  // The password file matches a host by its name: the run's line for each name used.
  std::string line;
  std::getline(std::ifstream(ServerFolder() + "/pgpass"), line);
  const std::string rest = line.substr(line.find(':'));
  const std::string password_file = folder + "/pgpass";
  std::ofstream(password_file) << line << "\nlocalhost" << rest << "\ndb.example" << rest << "\n";
  chmod(password_file.c_str(), 0600);
  SetPasswordFile(password_file);
  const struct {
    const char* what;
    std::string extra;
    uint16_t status;
  } cases[] = {
      {"loopback address", "", ENGINE_STATUS_SUCCESS},
      {"localhost on loopback", " host=localhost hostaddr=127.0.0.1", ENGINE_STATUS_SUCCESS},
      {"remote name, no sslmode", " host=db.example hostaddr=127.0.0.1", ENGINE_STATUS_SERVER_UNAVAILABLE},
      {"remote name, sslmode written", " host=db.example hostaddr=127.0.0.1 sslmode=disable", ENGINE_STATUS_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string link = WriteLink(folder + "/case.lnk", file, Application("tls"), c.extra);
    Caller caller;
    EXPECT_EQ(caller.Open(link), c.status);
    if (c.status == ENGINE_STATUS_SUCCESS) {
      EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
    }
  }
}

// What a hostile user changed in a file's tables is refused with a status,
// never read past its size nor thrown out of the engine: a column of
// another type already at Open, as damage (2).
TEST(ServerFaults, TablesChangedByHandAreRefusedWithAStatus) {
  const std::string folder = ScratchFolder("ServerHostileTables");
  const struct {
    const char* what;
    const char* sql;  // @ is the file's schema
    uint16_t open, read;
  } cases[] = {
      {"format as text", "ALTER TABLE @.definition ALTER COLUMN format TYPE text; UPDATE @.definition SET format = 'x'",
       ENGINE_STATUS_IO_ERROR, 0},
      {"format out of range",
       "ALTER TABLE @.definition ALTER COLUMN format TYPE text; UPDATE @.definition SET format = '99999999999'",
       ENGINE_STATUS_IO_ERROR, 0},
      {"format out of range in its own type", "UPDATE @.definition SET format = 2147483647",
       ENGINE_STATUS_NOT_A_RECORD_FILE, 0},
      {"version of another type", "ALTER TABLE @.records ALTER COLUMN version TYPE integer", ENGINE_STATUS_IO_ERROR,
       0},
      {"no definition row", "DELETE FROM @.definition", ENGINE_STATUS_NOT_A_RECORD_FILE, 0},
  };
  ServerSession admin;
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string made = folder + "/made" + std::to_string(++serial) + ".lnk";
    ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(made));
    std::string sql = c.sql;
    const std::string schema = "\"" + ServerFileNameFor(made) + "\"";
    for (size_t at; (at = sql.find('@')) != std::string::npos;) sql.replace(at, 1, schema);
    admin.Exec(sql);
    Caller caller;
    ASSERT_EQ(caller.Open(made), c.open) << engine::LastLinkProblem();
    if (c.open != ENGINE_STATUS_SUCCESS) continue;
    EXPECT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), c.read);
    EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  }
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// A ticket counter set behind what is stored: the change that draws a
// stored ticket answers 2 (the file is damaged), never 5
// for a value no record holds, and changes nothing. The insert draws a
// record's id, the update of a duplicate key the seq of its new entry.
TEST(ServerFaults, ATicketCounterSetBackIsDamageNeverADuplicate) {
  const std::string made = ScratchFolder("ServerTicketsBack") + "/made.lnk";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(made));
  const std::string tickets = "'\"" + ServerFileNameFor(made) + "\".tickets'";
  ServerSession admin;
  Caller caller;
  ASSERT_EQ(caller.Open(made), ENGINE_STATUS_SUCCESS);
  const struct {
    const char* what;
    const char* next;  // the ticket drawn next
    std::function<uint16_t()> change;
  } cases[] = {
      // Record id 2 is stored.
      {"an insert", "2", [&] { return caller.Insert(Record("B001", "DD", "X9")); }},
      // Key 1 holds BB under seq 3 (A003): A002 moving from AA to BB draws 3.
      {"an update of a duplicate key", "3",
       [&] {
         EXPECT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
         return caller.Update(Record("A002", "BB", "X2", "p2"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    admin.Exec(std::string("SELECT pg_catalog.setval(") + tickets + ", " + c.next + ", false)");
    EXPECT_EQ(c.change(), ENGINE_STATUS_IO_ERROR);
  }
  // Nothing changed: five records, A002 still under AA.
  std::string codes;
  for (uint16_t s = caller.Get(ENGINE_OP_GET_FIRST, 1); s == ENGINE_STATUS_SUCCESS; s = caller.Get(ENGINE_OP_GET_NEXT, 1))
    codes += caller.Code() + " ";
  EXPECT_EQ(codes, "A002 A001 A003 A005 A004 ");
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

}  // namespace
}  // namespace engine_test
