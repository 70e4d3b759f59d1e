// Server files beyond the table of operations: what Open says for each kind
// of link, a password that must never leave the machine, each way a server
// can refuse a client, a record another client's transaction holds, and a
// connection that breaks between calls.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <winsock2.h>
#include <process.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/client_api.h"
#include "engine/data_file.h"
#include "fixture.h"
#include "server/server_store.h"
#include "test_server.h"

namespace engine_test {
namespace {

using engine::Status;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A TCP listener on 127.0.0.1 that no server answers on: it shows whether
// anything tried to connect.
#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
int CloseSocket(Socket socket) { return closesocket(socket); }
int PollSocket(pollfd* wait, int milliseconds) { return WSAPoll(wait, 1, milliseconds); }
using socklen_t = int;
struct Winsock {
  Winsock() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~Winsock() { WSACleanup(); }
};
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
int CloseSocket(Socket socket) { return close(socket); }
int PollSocket(pollfd* wait, int milliseconds) { return poll(wait, 1, milliseconds); }
struct Winsock {};
#endif

class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { Close(); }
  void Close() {
    if (fd_ != kNoSocket) CloseSocket(fd_);
    fd_ = kNoSocket;
  }
  int port() const { return port_; }
  bool Knocked() const {
    pollfd wait{fd_, POLLIN, 0};
    return PollSocket(&wait, 200) > 0;
  }

 private:
  [[maybe_unused]] Winsock winsock_;  // sockets usable while the listener lives (Windows)
  Socket fd_ = kNoSocket;
  int port_ = 0;
};

// A file of the fixture's layout on the test server, with its link at `link`.
std::string MakeServerFixture(const std::string& link) {
  MakeFixtureFile(link);
  return ServerFileNameFor(link);
}

TEST(ServerOpen, StatusOfEachKindOfLink) {
  const std::string folder = ScratchFolder("ServerOpen");
  const std::string fixture = folder + "/fixture.lnk";
  ASSERT_NO_FATAL_FAILURE(MakeServerFixture(fixture));
  const std::string server = ServerConnectionString();
  const std::string name = ServerFileNameFor(fixture);
  const std::string good = "server=" + server + "\nfile=" + name + "\n";
  const struct {
    const char* what;
    std::string text;
    Status status;
  } cases[] = {
      {"good", "recman-link 1\n" + good, ENGINE_STATUS_SUCCESS},
      {"CR LF, comments, blank lines, file first",
       "recman-link 1\r\n# the customers\r\n\r\nfile=" + name + "\r\nserver=" + server + "\r\n",
       ENGINE_STATUS_SUCCESS},
      {"no line end at the end", "recman-link 1\nserver=" + server + "\nfile=" + name, ENGINE_STATUS_SUCCESS},
      {"URI form", "recman-link 1\nfile=" + name + "\nserver=postgresql://reclink@127.0.0.1:" +
                       server.substr(server.find("port=") + 5, server.find(' ', server.find("port=")) -
                                                                  server.find("port=") - 5) + "/postgres\n",
       ENGINE_STATUS_SUCCESS},
      {"truncated", "recman-li", ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"first line only", "recman-link 1\n", ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"another version", "recman-link 2\n" + good, ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"first line with a space after", "recman-link 1 \n" + good, ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"no file=", "recman-link 1\nserver=" + server + "\n", ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"no server=", "recman-link 1\nfile=" + name + "\n", ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"space before =", "recman-link 1\nserver =" + server + "\nfile=" + name + "\n", ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"unknown key", "recman-link 1\n" + good + "user=me\n", ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"line without =", "recman-link 1\n" + good + "just words\n", ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"file= twice", "recman-link 1\n" + good + "file=" + name + "\n", ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"upper-case name", "recman-link 1\nserver=" + server + "\nfile=Customers\n", ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"name starting with a digit", "recman-link 1\nserver=" + server + "\nfile=1abc\n", ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"name of 49", "recman-link 1\nserver=" + server + "\nfile=" + std::string(49, 'a') + "\n",
       ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"quote in the name", "recman-link 1\nserver=" + server + "\nfile=a\"b\n", ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"connection string that does not parse", "recman-link 1\nserver=host='open\nfile=" + name + "\n",
       ENGINE_STATUS_NOT_A_RECORD_FILE},
      {"no such file on the server", "recman-link 1\nserver=" + server + "\nfile=nosuchfile\n",
       ENGINE_STATUS_FILE_NOT_FOUND},
      {"name of 48 not on the server", "recman-link 1\nserver=" + server + "\nfile=" + std::string(48, 'z') + "\n",
       ENGINE_STATUS_FILE_NOT_FOUND},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string path = folder + "/case.lnk";
    WriteFile(path, test.text);
    Caller caller;
    EXPECT_EQ(caller.Open(path), test.status);
    if (test.status == ENGINE_STATUS_SUCCESS) {
      EXPECT_EQ(caller.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
      EXPECT_EQ(caller.Code(), "A001");
      EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
    } else if (test.text.rfind("recman-link", 0) == 0) {
      // The words come from the data-file side (the engine library keeps its own).
      engine::DataFileStats stats;
      EXPECT_EQ(engine::ReadDataFileStats(path, &stats), test.status);
      EXPECT_NE(engine::LastLinkProblem(), "") << "no words for the refusal";
    }
  }
}

// A password in a link is refused before anything is sent anywhere.
TEST(ServerOpen, PasswordInTheLinkIsRefusedWithNothingSent) {
  const std::string folder = ScratchFolder("ServerPassword");
  Listener listener;
  const std::string port = std::to_string(listener.port());
  for (const std::string& server :
       {"host=127.0.0.1 port=" + port + " user=reclink password=secret dbname=postgres",
        "postgresql://reclink:secret@127.0.0.1:" + port + "/postgres",
        "postgresql://reclink@127.0.0.1:" + port + "/postgres?password=secret"}) {
    SCOPED_TRACE(server);
    const std::string path = folder + "/password.lnk";
    WriteFile(path, "recman-link 1\nserver=" + server + "\nfile=customers\n");
    Caller caller;
    EXPECT_EQ(caller.Open(path), ENGINE_STATUS_SERVER_UNAVAILABLE);
    EXPECT_FALSE(listener.Knocked()) << "the engine connected with a password in a link";
    engine::DataFileStats stats;
    EXPECT_EQ(engine::ReadDataFileStats(path, &stats), ENGINE_STATUS_SERVER_UNAVAILABLE);
    EXPECT_NE(engine::LastLinkProblem().find("password"), std::string::npos) << engine::LastLinkProblem();
    EXPECT_FALSE(listener.Knocked()) << "the data-file side connected with a password in a link";
    std::string error;
    EXPECT_EQ(engine::WriteLinkFile(folder + "/written.lnk", server, "customers", &error),
              ENGINE_STATUS_SERVER_UNAVAILABLE);
    EXPECT_NE(error.find("password file"), std::string::npos) << error;
    EXPECT_FALSE(listener.Knocked());
  }
}

// Each way a server refuses a client is 20 at Open, with the reason in words.
TEST(ServerOpen, RefusedConnectionsAre20) {
  const std::string folder = ScratchFolder("ServerRefused");
  const std::string fixture = folder + "/fixture.lnk";
  ASSERT_NO_FATAL_FAILURE(MakeServerFixture(fixture));
  const std::string server = ServerConnectionString();
  const std::string name = ServerFileNameFor(fixture);
  const std::string wrong_password_file = folder + "/wrong-pgpass";
  {
    std::ifstream in(ServerFolder() + "/pgpass");
    std::string line;
    std::getline(in, line);
    WriteFile(wrong_password_file, line.substr(0, line.rfind(':') + 1) + "not-the-password\n");
    chmod(wrong_password_file.c_str(), 0600);
  }
  int closed_port;
  {
    Listener listener;
    closed_port = listener.port();
  }
  const struct {
    const char* what;
    std::string server;
    std::string password_file;
    const char* words;  // in the reason given
  } cases[] = {
      {"wrong password", server, wrong_password_file, "password authentication failed"},
      {"closed port", "host=127.0.0.1 port=" + std::to_string(closed_port) + " user=reclink dbname=postgres", "",
       "refused"},
      {"TLS required, none offered", server + " sslmode=require", "", "SSL"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    if (!test.password_file.empty()) SetPasswordFile(test.password_file);
    const std::string path = folder + "/refused.lnk";
    WriteFile(path, "recman-link 1\nserver=" + test.server + "\nfile=" + name + "\n");
    Caller caller;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(caller.Open(path), ENGINE_STATUS_SERVER_UNAVAILABLE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    engine::DataFileStats stats;
    EXPECT_EQ(engine::ReadDataFileStats(path, &stats), ENGINE_STATUS_SERVER_UNAVAILABLE);
    EXPECT_NE(engine::LastLinkProblem().find(test.words), std::string::npos) << engine::LastLinkProblem();
    ServerConnectionString();  // the right password file again
  }
}

// Another client's running transaction holds a record: a change waits the
// lock timeout, then gets 85 and changes nothing; once the other ends, the
// change goes through.
TEST(ServerLocks, RecordHeldByAnotherClientsTransactionIsBusyAfterTheTimeout) {
  const std::string folder = ScratchFolder("ServerLocks");
  const std::string path = folder + "/fixture.lnk";
  ASSERT_NO_FATAL_FAILURE(MakeServerFixture(path));
  const std::string name = ServerFileNameFor(path);
  Caller caller;
  ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);

  ServerSession other;
  other.Exec("BEGIN");
  other.Exec("SELECT id FROM \"" + name + "\".records WHERE substring(data FROM 1 FOR 4) = 'A002' FOR UPDATE");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(caller.Update(Record("A002", "AA", "X2", "mine")), ENGINE_STATUS_FILE_BUSY);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
  EXPECT_LT(waited, std::chrono::seconds(15));
  EXPECT_EQ(caller.Delete(), ENGINE_STATUS_FILE_BUSY);
  other.Exec("ROLLBACK");

  Caller reader;
  ASSERT_EQ(reader.Open(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(reader.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reader.data) + 12, 4), "p2  ") << "a refused change wrote";
  EXPECT_EQ(caller.Update(Record("A002", "AA", "X2", "mine")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(reader.Close(), ENGINE_STATUS_SUCCESS);
}

// The connection breaks between calls (the server ends the session): the
// call that meets it gets 95, the next one reconnects and goes on from the
// position the block held; a write is never retried behind the caller's back.
// A session the server closed between calls is opened again at the next
// call, which goes on from the block's position; a change is made once.
TEST(ServerConnection, IdleSessionTheServerClosedIsOpenedAgainAndTheReadGoesOnFromThePosition) {
  const std::string folder = ScratchFolder("ServerReconnect");
  const std::string fixture = folder + "/fixture.lnk";
  ASSERT_NO_FATAL_FAILURE(MakeServerFixture(fixture));
  const std::string application = "reclink_reconnect_" + std::to_string(getpid());
  const std::string path = folder + "/named.lnk";
  WriteFile(path, "recman-link 1\nserver=" + ServerConnectionString() + " application_name=" + application +
                      "\nfile=" + ServerFileNameFor(fixture) + "\n");
  ServerSession admin;

  Caller caller;
  ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 1, "BB  "), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Code(), "A001");
  EXPECT_EQ(EndSessionsOf(admin, application), 1);
  EXPECT_EQ(caller.Get(ENGINE_OP_GET_NEXT, 1), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Code(), "A003");

  EXPECT_EQ(EndSessionsOf(admin, application), 1);
  EXPECT_EQ(caller.Insert(Record("A006", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(admin.Exec("SELECT count(*) FROM \"" + ServerFileNameFor(fixture) +
                       "\".records WHERE substring(data FROM 1 FOR 4) = 'A006'"),
            "1");
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

// A key-order scan (dump, get) whose session the server ends half-way: its
// next read answers 95 rather than go on in a new session, which would show
// another state of the file; a scan begun again reads the file whole.
TEST(ServerConnection, AScanThatLostItsStateAnswers95) {
  const std::string folder = ScratchFolder("ServerScanLost");
  const std::string fixture = folder + "/fixture.lnk";
  ASSERT_NO_FATAL_FAILURE(MakeServerFixture(fixture));
  const std::string application = "reclink_scan_" + std::to_string(getpid());
  const std::string path = folder + "/named.lnk";
  WriteFile(path, "recman-link 1\nserver=" + ServerConnectionString() + " application_name=" + application +
                      "\nfile=" + ServerFileNameFor(fixture) + "\n");
  ServerSession admin;
  std::unique_ptr<engine::KeyOrderScan> scan;
  ASSERT_EQ(engine::OpenKeyOrderScan(path, &scan), ENGINE_STATUS_SUCCESS);
  std::string record;
  ASSERT_EQ(scan->First(0, &record), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(EndSessionsOf(admin, application), 1);
  EXPECT_EQ(scan->Next(&record), ENGINE_STATUS_CONNECTION_LOST);
  EXPECT_EQ(scan->Next(&record), ENGINE_STATUS_CONNECTION_LOST) << "never connected again under the scan";
  std::vector<std::string> codes;
  engine::Status status = scan->First(0, &record);
  for (; status == ENGINE_STATUS_SUCCESS; status = scan->Next(&record)) codes.push_back(record.substr(0, 4));
  EXPECT_EQ(status, ENGINE_STATUS_END_OF_FILE);
  EXPECT_EQ(codes, (std::vector<std::string>{"A001", "A002", "A003", "A004", "A005"}));
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

std::vector<std::string> InKeyOrder(const std::string& path, int key) {
  std::unique_ptr<engine::KeyOrderScan> scan;
  EXPECT_EQ(engine::OpenKeyOrderScan(path, &scan), ENGINE_STATUS_SUCCESS);
  std::vector<std::string> records;
  if (!scan) return records;
  std::string record;
  engine::Status status = scan->First(key, &record);
  for (; status == ENGINE_STATUS_SUCCESS; status = scan->Next(&record)) records.push_back(record);
  EXPECT_EQ(status, ENGINE_STATUS_END_OF_FILE);
  return records;
}

// A local file moves to a server and back with every key's order as it was,
// also where updates moved records among duplicates, and later inserts still
// go after every duplicate there.
TEST(ServerCopies, RestoreFromALocalFileAndBackupKeepEveryKeysOrder) {
  const std::string folder = ScratchFolder("ServerCopies");
  const std::string local = folder + "/local.dat", link = folder + "/moved.lnk", back = folder + "/back.dat";
  const engine::FileDefinition definition{kRecordLength, {{0, 4, false}, {4, 4, true}, {8, 4, true}}};
  std::string error;
  ASSERT_EQ(engine::CreateDataFile(local, definition, &error), ENGINE_STATUS_SUCCESS) << error;
  {
    Caller caller;
    ASSERT_EQ(caller.Open(local), ENGINE_STATUS_SUCCESS);
    for (const char* code : {"A001", "A002", "A003", "A004", "A005"})
      ASSERT_EQ(caller.Insert(Record(code, "BB", "X1")), ENGINE_STATUS_SUCCESS);
    // A001 and A003 move to the end of key 1's run of BB; A002 leaves for CC.
    for (const char* code : {"A001", "A003"}) {
      ASSERT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, code), ENGINE_STATUS_SUCCESS);
      ASSERT_EQ(caller.Update(Record(code, "AA", "X1")), ENGINE_STATUS_SUCCESS);
      ASSERT_EQ(caller.Update(Record(code, "BB", "X1")), ENGINE_STATUS_SUCCESS);
    }
    ASSERT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(caller.Update(Record("A002", "CC", "X2")), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  }
  const engine::Link to{ServerConnectionString(), ServerFileNameFor(link)};
  DropServerFile(to.file);
  ASSERT_EQ(engine::CreateServerDataFile(link, to.server, to.file, definition, {}, &error), ENGINE_STATUS_SUCCESS)
      << error;
  {
    Caller caller;  // what the server file held before goes
    ASSERT_EQ(caller.Open(link), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(caller.Insert(Record("Z999", "BB", "X1")), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  }
  ASSERT_EQ(engine::RestoreDataFile(local, link, &error), ENGINE_STATUS_SUCCESS) << error;
  for (int key = 0; key < 3; ++key) EXPECT_EQ(InKeyOrder(link, key), InKeyOrder(local, key)) << "key " << key;
  ASSERT_EQ(InKeyOrder(link, 1).size(), 5u);
  EXPECT_EQ(InKeyOrder(link, 1)[2].substr(0, 8) + InKeyOrder(link, 1)[3].substr(0, 8), "A001BB  A003BB  ")
      << "the moves among duplicates were lost";

  for (const std::string& path : {local, link}) {
    Caller caller;
    ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(caller.Insert(Record("A006", "BB", "X1")), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  }
  EXPECT_EQ(InKeyOrder(link, 1), InKeyOrder(local, 1)) << "a later duplicate did not go last";

  ASSERT_EQ(engine::BackupDataFile(link, back, &error), ENGINE_STATUS_SUCCESS) << error;
  for (int key = 0; key < 3; ++key) EXPECT_EQ(InKeyOrder(back, key), InKeyOrder(link, key)) << "key " << key;

  // Another definition is refused and changes nothing.
  const std::string other = folder + "/other.dat";
  ASSERT_EQ(engine::CreateDataFile(other, {kRecordLength, {{0, 4, false}}}, &error), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(engine::RestoreDataFile(other, link, &error), ENGINE_STATUS_INVALID_OPERATION);
  EXPECT_NE(error.find("definitions differ"), std::string::npos) << error;
  EXPECT_EQ(InKeyOrder(link, 0).size(), 6u);
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// A client has one connection per server, whatever it opens there and
// however often; another client has its own; the last close ends it.
TEST(ServerConnection, OneConnectionPerClientAndServer) {
  const std::string folder = ScratchFolder("ServerSessions");
  const std::string application = "reclink_sessions_" + std::to_string(getpid());
  const std::string server = ServerConnectionString() + " application_name=" + application;
  std::string links[2];
  for (int i = 0; i < 2; ++i) {
    const std::string made = folder + "/made" + std::to_string(i) + ".lnk";
    ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(made));
    links[i] = folder + "/file" + std::to_string(i) + ".lnk";
    WriteFile(links[i], "recman-link 1\nserver=" + server + "\nfile=" + ServerFileNameFor(made) + "\n");
  }
  ServerSession admin;
  auto connections = [&] {
    return admin.Exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + application + "'");
  };
  Caller first, second, again;
  ASSERT_EQ(first.Open(links[0]), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(second.Open(links[1]), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(again.Open(links[0]), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(first.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(second.Get(ENGINE_OP_GET_LAST, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(second.Code(), "A005");
  EXPECT_EQ(connections(), "1");

  static const char kOther[] = "another-client..";
  Caller other;
  std::memset(other.key, ' ', sizeof other.key);
  std::memcpy(other.key, links[1].data(), links[1].size());
  other.length = 0;
  ASSERT_EQ(EngineCallWithId(ENGINE_OP_OPEN, other.block, other.data, &other.length, other.key, sizeof other.key, 0,
                             const_cast<char*>(kOther)),
            ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(connections(), "2");
  EXPECT_EQ(EngineCallWithId(ENGINE_OP_STOP, other.block, other.data, &other.length, other.key, sizeof other.key, 0,
                             const_cast<char*>(kOther)),
            ENGINE_STATUS_SUCCESS);
  for (Caller* caller : {&first, &second, &again}) EXPECT_EQ(caller->Close(), ENGINE_STATUS_SUCCESS);
  // The server sees a session end a moment after the client has gone.
  std::string left;
  for (int i = 0; i < 50 && (left = connections()) != "0"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(left, "0");
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// Two files on the test server behind links whose server strings differ
// only in `extra` (another connection, so another server to a client).
struct TwoFiles {
  std::string links[2];
  std::string names[2];
};

TwoFiles MakeTwoServerFiles(const std::string& folder, const std::string& extra_second) {
  TwoFiles files;
  for (int i = 0; i < 2; ++i) {
    const std::string made = folder + "/made" + std::to_string(i) + ".lnk";
    MakeFixtureFile(made);
    files.names[i] = ServerFileNameFor(made);
    files.links[i] = folder + "/file" + std::to_string(i) + ".lnk";
    std::ofstream(files.links[i]) << "recman-link 1\nserver=" << ServerConnectionString() << (i ? extra_second : "")
                                  << "\nfile=" << files.names[i] << "\n";
  }
  return files;
}

// A transaction covers every file of one server: both files' changes
// commit together, or go together; a change through another connection is 41.
TEST(ServerTransactions, CoverEveryFileOfOneServer) {
  const std::string folder = ScratchFolder("ServerTransactions");
  const TwoFiles files = MakeTwoServerFiles(folder, "");
  for (uint16_t end : {ENGINE_OP_ABORT_TRANSACTION, ENGINE_OP_END_TRANSACTION}) {
    SCOPED_TRACE(end == ENGINE_OP_END_TRANSACTION ? "end" : "abort");
    Caller one, two;
    ASSERT_EQ(one.Open(files.links[0]), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(two.Open(files.links[1]), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(one.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(one.Insert(Record("B001", "BB", "X1")), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(two.Get(ENGINE_OP_GET_EQUAL, 0, "A002"), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(two.Delete(), ENGINE_STATUS_SUCCESS);
    // Another connection sees none of it yet.
    ServerSession session;
    EXPECT_EQ(session.Exec("SELECT count(*) FROM \"" + files.names[1] + "\".records"), "5");
    EXPECT_EQ(one.Call(end, 0), ENGINE_STATUS_SUCCESS);
    const bool kept = end == ENGINE_OP_END_TRANSACTION;
    EXPECT_EQ(session.Exec("SELECT count(*) FROM \"" + files.names[0] + "\".records"), kept ? "6" : "5");
    EXPECT_EQ(session.Exec("SELECT count(*) FROM \"" + files.names[1] + "\".records"), kept ? "4" : "5");
    EXPECT_EQ(one.Close(), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(two.Close(), ENGINE_STATUS_SUCCESS);
  }

  std::filesystem::create_directories(folder + "/apart");
  const TwoFiles apart = MakeTwoServerFiles(folder + "/apart", " application_name=reclink_second");
  Caller one, two;
  ASSERT_EQ(one.Open(apart.links[0]), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(two.Open(apart.links[1]), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(one.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(one.Insert(Record("B001", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(two.Insert(Record("B002", "BB", "X1")), ENGINE_STATUS_NOT_ALLOWED_IN_TRANSACTION);
  EXPECT_EQ(one.Call(ENGINE_OP_END_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(two.Get(ENGINE_OP_GET_EQUAL, 0, "B002"), ENGINE_STATUS_KEY_NOT_FOUND);
  EXPECT_EQ(one.Close(), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(two.Close(), ENGINE_STATUS_SUCCESS);
}

// In a transaction, a change that waits out the lock timeout is refused
// alone: the transaction goes on and commits what else it did. One whose
// connection broke commits nothing and says so.
TEST(ServerTransactions, ABusyChangeIsRefusedAloneAndALostConnectionEndsWith95) {
  const std::string folder = ScratchFolder("ServerTransactionFaults");
  const std::string made = folder + "/made.lnk";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(made));
  const std::string name = ServerFileNameFor(made);
  const std::string application = "reclink_tx_" + std::to_string(getpid());
  const std::string link = folder + "/named.lnk";
  WriteFile(link, "recman-link 1\nserver=" + ServerConnectionString() + " application_name=" + application +
                      "\nfile=" + name + "\n");
  Caller caller;
  ASSERT_EQ(caller.Open(link), ENGINE_STATUS_SUCCESS);
  ServerSession other;
  other.Exec("BEGIN");
  other.Exec("SELECT id FROM \"" + name + "\".records WHERE substring(data FROM 1 FOR 4) = 'A003' FOR UPDATE");
  ASSERT_EQ(caller.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Insert(Record("B001", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "A003"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Update(Record("A003", "BB", "X1", "mine")), ENGINE_STATUS_FILE_BUSY);
  EXPECT_EQ(caller.Insert(Record("B002", "BB", "X1")), ENGINE_STATUS_SUCCESS) << "the refusal ended the transaction";
  EXPECT_EQ(caller.Call(ENGINE_OP_END_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  other.Exec("ROLLBACK");
  ServerSession session;
  EXPECT_EQ(session.Exec("SELECT count(*) FROM \"" + name + "\".records"), "7");

  ASSERT_EQ(caller.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Insert(Record("B003", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(EndSessionsOf(session, application), 1);
  EXPECT_EQ(caller.Insert(Record("B004", "BB", "X1")), ENGINE_STATUS_CONNECTION_LOST);
  EXPECT_EQ(caller.Insert(Record("B005", "BB", "X1")), ENGINE_STATUS_CONNECTION_LOST)
      << "a change went on outside the lost transaction";
  EXPECT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "A001"), ENGINE_STATUS_CONNECTION_LOST)
      << "a read went on as if the transaction were there";
  EXPECT_EQ(caller.Call(ENGINE_OP_END_TRANSACTION, 0), ENGINE_STATUS_CONNECTION_LOST);
  EXPECT_EQ(session.Exec("SELECT count(*) FROM \"" + name + "\".records"), "7");
  EXPECT_EQ(caller.Insert(Record("B006", "BB", "X1")), ENGINE_STATUS_SUCCESS) << "after the end, changes go on";
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

// A call waiting on the server (here on a lock another client holds) stalls
// no other client's calls.
TEST(ServerConnection, AWaitingClientStallsNoOther) {
  const std::string folder = ScratchFolder("ServerNoStall");
  const TwoFiles files = MakeTwoServerFiles(folder, "");
  Caller waiter;
  ASSERT_EQ(waiter.Open(files.links[0]), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(waiter.Get(ENGINE_OP_GET_EQUAL, 0, "A001"), ENGINE_STATUS_SUCCESS);
  ServerSession holder;
  holder.Exec("BEGIN");
  holder.Exec("SELECT id FROM \"" + files.names[0] + "\".records WHERE substring(data FROM 1 FOR 4) = 'A001' FOR UPDATE");

  static const char kReader[] = "reader-client...";
  uint16_t waited = 0;
  std::thread waiting([&] { waited = waiter.Update(Record("A001", "BB", "X1", "wait")); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the update is waiting on the server by now
  Caller reader;
  std::memset(reader.key, ' ', sizeof reader.key);
  std::memcpy(reader.key, files.links[1].data(), files.links[1].size());
  reader.length = 0;
  auto call = [&](uint16_t operation) {
    return EngineCallWithId(operation, reader.block, reader.data, &reader.length, reader.key, sizeof reader.key, 0,
                            const_cast<char*>(kReader));
  };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call(ENGINE_OP_OPEN), ENGINE_STATUS_SUCCESS);
  reader.length = kRecordLength;
  EXPECT_EQ(call(ENGINE_OP_GET_FIRST), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(call(ENGINE_OP_GET_NEXT), ENGINE_STATUS_SUCCESS);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the other client waited too";
  EXPECT_EQ(call(ENGINE_OP_STOP), ENGINE_STATUS_SUCCESS);
  waiting.join();
  EXPECT_EQ(waited, ENGINE_STATUS_FILE_BUSY);
  holder.Exec("ROLLBACK");
  EXPECT_EQ(waiter.Close(), ENGINE_STATUS_SUCCESS);
}

}  // namespace
}  // namespace engine_test
