#include "server/pg_connection.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace engine {

namespace {

uint64_t FromBigEndian(const char* bytes, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

std::string BigEndian(uint64_t value, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = size; i-- > 0; value >>= 8) bytes[i] = static_cast<char>(value & 0xff);
  return bytes;
}

bool Failed(const PgResult& result) {
  const ExecStatusType type = PQresultStatus(result.get());
  return type != PGRES_COMMAND_OK && type != PGRES_TUPLES_OK && type != PGRES_EMPTY_QUERY;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ServerLimits ReadLimits() {
  ServerLimits limits;
  const char* text = std::getenv("RECLINK_SERVER_LIMITS");
  if (!text) return limits;
  int lock = 0, statement = 0, call = 0;
  char tail = 0;
  if (std::sscanf(text, "%d,%d,%d%c", &lock, &statement, &call, &tail) == 3 && lock > 0 && statement > lock &&
      call > statement)
    limits = {lock, statement, call};
  return limits;
}

// Connection defaults a connection string may override: no hang beyond
// these on an unreachable or silent server.
constexpr const char* kDefaultKeywords[] = {"connect_timeout", "tcp_user_timeout", "keepalives_idle",
                                            "keepalives_interval", "keepalives_count", "application_name"};
constexpr const char* kDefaultValues[] = {"10", "15000", "10", "5", "3", "reclink"};

}  // namespace

namespace {
std::atomic<uint64_t> round_trips{0};
}  // namespace

uint64_t RoundTrips() { return round_trips.load(); }

const ServerLimits& Limits() {
  static const ServerLimits limits = ReadLimits();
  return limits;
}

namespace {

// `text` lower-cased with each %XX decoded, so a URI's escapes hide no word.
std::string Plain(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      c = static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
    plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return plain;
}

// True when `text` holds a password in any form: a password keyword
// (`password=`, `?password=`, in a conninfo nested anywhere) or a URI's
// `user:secret@`. Read as text, before and apart from any parse.
bool HoldsPassword(const std::string& text) {
  const std::string plain = Plain(text);
  for (size_t at = plain.find("password"); at != std::string::npos; at = plain.find("password", at + 1)) {
    size_t next = at + 8;
    while (next < plain.size() && std::isspace(static_cast<unsigned char>(plain[next]))) ++next;
    if (next < plain.size() && plain[next] == '=') return true;
  }
  for (size_t at = plain.find("://"); at != std::string::npos; at = plain.find("://", at + 1)) {
    const size_t start = at + 3;
    const size_t end = plain.find_first_of("/?'\" \t\n", start);
    const std::string authority = plain.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t user_end = authority.rfind('@');
    if (user_end != std::string::npos && authority.substr(0, user_end).find(':') != std::string::npos) return true;
  }
  return false;
}

// True for a host libpq reaches on this machine: a Unix socket (a path or
// an abstract name), localhost, 127.0.0.0/8 or ::1; empty is the default,
// a local socket.
bool IsLocalHost(std::string_view host) {
  if (host.empty() || host[0] == '/' || host[0] == '@' || host == "localhost" || host == "::1") return true;
  if (host.substr(0, 4) != "127.") return false;
  return host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// True when any of the comma-separated hosts is remote.
bool AnyRemote(const std::string& hosts) {
  size_t start = 0;
  for (;;) {
    const size_t end = hosts.find(',', start);
    if (!IsLocalHost(std::string_view(hosts).substr(start, end == std::string::npos ? std::string::npos
                                                                                     : end - start)))
      return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// Where a connection goes, from libpq's options: the host named (a
// hostaddr only decides which address is used for it), else the hostaddr
// alone (environment defaults included).
struct Reach {
  bool remote = false;
  bool has_sslmode = false;
  bool has_service = false;
};

Reach ReachOf(const PQconninfoOption* options) {
  std::string host, hostaddr;
  Reach reach;
  for (const PQconninfoOption* option = options; option && option->keyword; ++option) {
    const std::string_view keyword = option->keyword;
    const std::string value = option->val ? option->val : "";
    if (keyword == "host") host = value;
    else if (keyword == "hostaddr") hostaddr = value;
    else if (keyword == "sslmode") reach.has_sslmode = !value.empty();
    else if (keyword == "service") reach.has_service = !value.empty();
  }
  if (host.empty() && std::getenv("PGHOST")) host = std::getenv("PGHOST");
  if (hostaddr.empty() && std::getenv("PGHOSTADDR")) hostaddr = std::getenv("PGHOSTADDR");
  reach.remote = AnyRemote(host.empty() ? hostaddr : host);
  if (std::getenv("PGSSLMODE") && *std::getenv("PGSSLMODE")) reach.has_sslmode = true;
  return reach;
}

}  // namespace

std::string WeakTlsProblem(const std::string& server) {
  PQconninfoOption* options = PQconninfoParse(server.c_str(), nullptr);
  if (!options) return {};  // refused, with its reason, when the link is checked
  const Reach reach = ReachOf(options);
  std::string mode;
  for (const PQconninfoOption* option = options; option->keyword; ++option)
    if (!std::strcmp(option->keyword, "sslmode") && option->val) mode = option->val;
  PQconninfoFree(options);
  if (!reach.remote || mode.empty() || mode == "verify-full") return {};
  return "the connection string reaches another machine with sslmode=" + mode +
         ", which does not verify the server's certificate and name: write sslmode=verify-full (or no sslmode),"
         " or give --allow-plaintext to keep it";
}

Status CheckConnectionString(const std::string& server, std::string* problem) {
  if (HoldsPassword(server)) {
    *problem =
        "the connection string holds a password: keep it in a password file (PGPASSFILE or ~/.pgpass)"
        " or a service file instead";
    return kServerUnavailable;
  }
  // The engine pins search_path in every session; a link may not move it.
  if (Plain(server).find("search_path") != std::string::npos) {
    *problem = "the connection string sets search_path, which the engine sets itself in every session";
    return kServerUnavailable;
  }
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(server.c_str(), &error);
  if (!options) {
    // No password is in the text (above), so libpq's words may be quoted.
    *problem = "the connection string does not parse";
    if (error) {
      std::string message = error;
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      *problem += ": " + message;
      PQfreemem(error);
    }
    return kNotARecordFile;
  }
  PQconninfoFree(options);
  return kOk;
}

// Type oids of the columns the store reads.
constexpr unsigned kBoolOid = 16, kByteaOid = 17, kInt8Oid = 20, kInt4Oid = 23;

const char* PgResult::Value(int row, int column, unsigned oid, int size) const {
  if (!result_ || row < 0 || row >= PQntuples(result_) || column < 0 || column >= PQnfields(result_) ||
      PQgetisnull(result_, row, column) || PQfformat(result_, column) != 1 || PQftype(result_, column) != oid ||
      (size >= 0 && PQgetlength(result_, row, column) != size)) {
    bad_ = true;
    return nullptr;
  }
  return PQgetvalue(result_, row, column);
}

int64_t PgResult::Int64(int row, int column) const {
  const char* bytes = Value(row, column, kInt8Oid, 8);
  return bytes ? static_cast<int64_t>(FromBigEndian(bytes, 8)) : 0;
}

int32_t PgResult::Int32(int row, int column) const {
  const char* bytes = Value(row, column, kInt4Oid, 4);
  return bytes ? static_cast<int32_t>(FromBigEndian(bytes, 4)) : 0;
}

bool PgResult::Bool(int row, int column) const {
  const char* bytes = Value(row, column, kBoolOid, 1);
  return bytes && bytes[0] != 0;
}

std::string PgResult::Bytes(int row, int column) const {
  const char* bytes = Value(row, column, kByteaOid, -1);
  return bytes ? std::string(bytes, static_cast<size_t>(PQgetlength(result_, row, column))) : std::string();
}

std::string PgResult::Text(int row, int column) const {
  if (!result_ || row < 0 || row >= PQntuples(result_) || column < 0 || column >= PQnfields(result_)) {
    bad_ = true;
    return {};
  }
  return PQgetvalue(result_, row, column);
}

bool PgResult::TextInt(int row, int column, int* value) const {
  const std::string text = Text(row, column);
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = std::stoi(text);  // at most nine digits: cannot throw
  return true;
}

PgParams& PgParams::Int32(int32_t value) {
  values_.push_back(BigEndian(static_cast<uint32_t>(value), 4));
  lengths_.push_back(4);
  formats_.push_back(1);
  return *this;
}

PgParams& PgParams::Int64(int64_t value) {
  values_.push_back(BigEndian(static_cast<uint64_t>(value), 8));
  lengths_.push_back(8);
  formats_.push_back(1);
  return *this;
}

PgParams& PgParams::Bytes(std::string_view bytes) {
  values_.emplace_back(bytes);
  lengths_.push_back(static_cast<int>(bytes.size()));
  formats_.push_back(1);
  return *this;
}

PgParams& PgParams::BytesArray(const std::vector<std::string>& elements) {
  // The binary array form: dimensions, no nulls, element type bytea (oid 17),
  // the one dimension's size and lower bound, then each element's length and bytes.
  std::string bytes = BigEndian(1, 4) + BigEndian(0, 4) + BigEndian(kByteaOid, 4) +
                      BigEndian(elements.size(), 4) + BigEndian(1, 4);
  for (const std::string& element : elements) bytes += BigEndian(element.size(), 4) + element;
  lengths_.push_back(static_cast<int>(bytes.size()));
  values_.push_back(std::move(bytes));
  formats_.push_back(1);
  return *this;
}

PgParams& PgParams::Text(std::string_view text) {
  values_.emplace_back(text);
  lengths_.push_back(static_cast<int>(text.size()));
  formats_.push_back(0);
  return *this;
}

const char* const* PgParams::values() const {
  pointers_.clear();
  for (const std::string& value : values_) pointers_.push_back(value.data());
  return pointers_.data();
}

PgConnection::~PgConnection() { Close(); }

void PgConnection::Close() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
  ending_ = false;
}


Status PgConnection::Connect(const std::string& server, std::string* problem, const std::string& application) {
  Close();
  if (Status status = CheckConnectionString(server, problem); status != kOk) return status;
  // To another machine a link that says no sslmode gets TLS with the
  // server's certificate checked against its name: never a silent fall back
  // to plain text. A service's host is known only once connected: a remote
  // one reached with libpq's default mode is closed before any statement and
  // reached again with verify-full.
  Reach reach;
  if (PQconninfoOption* options = PQconninfoParse(server.c_str(), nullptr)) {
    reach = ReachOf(options);
    PQconninfoFree(options);
  }
  bool verify = reach.remote && !reach.has_sslmode;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The link's string comes last (expanded as dbname), so it overrides the defaults.
    std::vector<const char*> keywords(std::begin(kDefaultKeywords), std::end(kDefaultKeywords));
    std::vector<const char*> values(std::begin(kDefaultValues), std::end(kDefaultValues));
    values.back() = application.c_str();  // application_name
    if (verify) {
      keywords.push_back("sslmode");
      values.push_back("verify-full");
    }
    keywords.push_back("dbname");
    values.push_back(server.c_str());
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (verify || !reach.has_service || !conn_ || PQstatus(conn_) != CONNECTION_OK) break;
    PQconninfoOption* used = PQconninfo(conn_);
    std::string mode;
    for (PQconninfoOption* option = used; option && option->keyword; ++option)
      if (!std::strcmp(option->keyword, "sslmode") && option->val) mode = option->val;
    const bool remote = used && ReachOf(used).remote;
    if (used) PQconninfoFree(used);
    if (!remote || (mode != "prefer" && mode != "allow" && !mode.empty())) break;
    Close();
    verify = true;
  }
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    *problem = conn_ ? PQerrorMessage(conn_) : "out of memory";
    while (!problem->empty() && (problem->back() == '\n' || problem->back() == ' ')) problem->pop_back();
    Close();
    return kServerUnavailable;
  }
  PQsetNoticeReceiver(conn_, &PgConnection::KeepNotice, this);
  PQsetnonblocking(conn_, 1);
  PgResult result;
  const ServerLimits& limits = Limits();
  if (Status status = Query(pg_sql::kSessionSettings,
                            PgParams().Text(std::to_string(limits.lock_ms)).Text(std::to_string(limits.statement_ms)),
                            &result);
      status != kOk) {
    *problem = Message(result);
    Close();
    return status == kConnectionLost ? kServerUnavailable : status;
  }
  return kOk;
}

std::string SqlState(const PgResult& result) {
  if (!result.get()) return {};
  const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
  return state ? state : "";
}

Status PgConnection::StatusOf(const PgResult& result) const {
  if (result.get()) {
    ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return kOk;
  }
  if (broken()) return kConnectionLost;
  const std::string state = SqlState(result);
  if (state == "23505") return kDuplicateKey;                        // unique_violation
  if (state == "55P03" || state == "40P01") return kFileBusy;        // lock_not_available, deadlock
  if (state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0) return kConnectionLost;  // connection, shutdown
  if (state == "3F000" || state == "42P01") return kFileNotFound;    // the file's schema or a table is gone
  return kIoError;
}

Status PgConnection::Prepare(const char* name, const std::string& text, std::string* problem) {
  if (!conn_) return kConnectionLost;
  PgResult result;
  Status status = RoundTrip([&] { return PQsendPrepare(conn_, name, text.c_str(), 0, nullptr); }, &result);
  if (status != kOk) *problem = Message(result);
  return status;
}

Status PgConnection::Run(const char* name, const PgParams& params, PgResult* result) {
  return RoundTrip(
      [&] {
        return PQsendQueryPrepared(conn_, name, params.count(), params.values(), params.lengths(), params.formats(),
                                   1);
      },
      result);
}

Status PgConnection::Query(const char* sql, const PgParams& params, PgResult* result) {
  return RoundTrip(
      [&] {
        return PQsendQueryParams(conn_, sql, params.count(), nullptr, params.values(), params.lengths(),
                                 params.formats(), 1);
      },
      result);
}

Status PgConnection::Exec(const std::string& sql, PgResult* result, int allowance_ms) {
  return RoundTrip([&] { return PQsendQuery(conn_, sql.c_str()); }, result, allowance_ms);
}

template <class Send>
Status PgConnection::RoundTrip(Send&& send, PgResult* result, int allowance_ms) {
  sent_ = false;
  timed_out_ = false;
  *result = PgResult();
  if (broken()) return kConnectionLost;
  round_trips.fetch_add(1);
  const int64_t deadline = NowMs() + Limits().call_ms + allowance_ms;
  if (!send()) return broken() ? kConnectionLost : kIoError;
  // Until PQflush answers 0 the statement may not have reached the server.
  for (int flushed; (flushed = PQflush(conn_)) != 0;) {
    if (flushed < 0) return kConnectionLost;
    if (!Wait(true, deadline)) {
      GiveUp();
      return kConnectionLost;
    }
    if (!PQconsumeInput(conn_)) return kConnectionLost;
  }
  sent_ = true;
  PgResult kept;
  for (;;) {
    while (!PQisBusy(conn_)) {
      PGresult* next = PQgetResult(conn_);
      if (!next) {
        *result = std::move(kept);
        return StatusOf(*result);
      }
      // The first error wins over what follows it.
      if (!kept.get() || !Failed(kept)) kept = PgResult(next);
      else PQclear(next);
      if (broken()) {
        *result = std::move(kept);
        return kConnectionLost;
      }
    }
    if (!Wait(false, deadline)) {
      GiveUp();
      return kConnectionLost;
    }
    if (!PQconsumeInput(conn_)) {
      // Take what the server said before it went (an error with its reason).
      while (PGresult* next = PQgetResult(conn_)) kept = PgResult(next);
      *result = std::move(kept);
      return kConnectionLost;
    }
  }
}

bool PgConnection::Wait(bool write, int64_t deadline_ms) const {
  const int64_t left = deadline_ms - NowMs();
  if (left <= 0) return false;
#ifdef _WIN32
  WSAPOLLFD fd{};
  fd.fd = static_cast<SOCKET>(PQsocket(conn_));
  fd.events = static_cast<SHORT>(POLLRDNORM | (write ? POLLWRNORM : 0));
  const int ready = WSAPoll(&fd, 1, static_cast<INT>(left));
#else
  pollfd fd{};
  fd.fd = PQsocket(conn_);
  fd.events = static_cast<short>(POLLIN | (write ? POLLOUT : 0));
  int ready;
  do ready = poll(&fd, 1, static_cast<int>(left));
  while (ready < 0 && errno == EINTR && NowMs() < deadline_ms);
#endif
  // An error of the wait itself: let libpq meet it on the socket.
  return ready != 0;
}

void PgConnection::GiveUp() {
  timed_out_ = true;
  if (PGcancel* cancel = PQgetCancel(conn_)) {
    char error[256];
    PQcancel(cancel, error, sizeof error);
    PQfreeCancel(cancel);
  }
  Close();
}

bool PgConnection::StillUp() {
  // An idle session is sent nothing but notices, its end's reason, and its
  // end: read while there is something, a few times at most.
  for (int round = 0; round < 4 && !broken(); ++round) {
#ifdef _WIN32
    WSAPOLLFD fd{};
    fd.fd = static_cast<SOCKET>(PQsocket(conn_));
    fd.events = POLLRDNORM;
    const int ready = WSAPoll(&fd, 1, 0);
#else
    pollfd fd{};
    fd.fd = PQsocket(conn_);
    fd.events = POLLIN;
    const int ready = poll(&fd, 1, 0);
#endif
    if (ready <= 0) break;
    if (!PQconsumeInput(conn_)) break;
    while (!PQisBusy(conn_)) {
      PGresult* next = PQgetResult(conn_);
      if (!next) break;
      PQclear(next);
    }
    // An error sent to an idle session (libpq passes it on as a notice) is
    // the reason it is being ended.
    if (ending_) {
      Close();
      return false;
    }
  }
  return !broken();
}

void PgConnection::KeepNotice(void* self, const PGresult* notice) {
  PgConnection& connection = *static_cast<PgConnection*>(self);
  const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
  if (severity && !std::strcmp(severity, "WARNING")) connection.warned_ = true;
  if (severity && (!std::strcmp(severity, "FATAL") || !std::strcmp(severity, "PANIC"))) connection.ending_ = true;
  std::string& notices = connection.notices_;
  if (notices.size() > 4096) return;  // enough to tell what happened
  if (!notices.empty()) notices += "; ";
  notices += PQresultErrorMessage(notice);
  while (!notices.empty() && (notices.back() == '\n' || notices.back() == ' ')) notices.pop_back();
}

std::string PgConnection::Message(const PgResult& result) const {
  std::string message;
  if (result.get() && PQresultErrorMessage(result.get())[0]) message = PQresultErrorMessage(result.get());
  else if (conn_) message = PQerrorMessage(conn_);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

std::string PgConnection::QuoteIdentifier(std::string_view name) const {
  if (!conn_) return {};
  std::unique_ptr<char, decltype(&PQfreemem)> quoted(PQescapeIdentifier(conn_, name.data(), name.size()),
                                                     &PQfreemem);
  return quoted ? std::string(quoted.get()) : std::string();
}

}  // namespace engine
