/*
 * Runs keyed reads and inserts straight through libpq, with the server's SQL texts prepared once
 * on the connection. Open must succeed first, since it sets the record length, sort keys, file
 * identity and prepared statements that the other calls use. Each successful find stores the
 * entry's sort key and sequence number in value_ and seq_, and GetNext continues from that pair.
 * Inserts leave this position alone.
 */
#include "direct_pg.h"

#include <cstring>

#include "server/pg_sql.h"

namespace engine_bench {

namespace {

std::string BigEndian(uint64_t value, size_t size) {
  std::string bytes(size, '\0');
  // Fills from the last byte backwards, so 258 in 4 bytes becomes 00 00 01 02. Bits above the
  // requested size are dropped.
  for (size_t i = size; i-- > 0; value >>= 8) bytes[i] = static_cast<char>(value & 0xff);
  return bytes;
}

int64_t FromBigEndian(const char* bytes) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return static_cast<int64_t>(value);
}

}  // namespace

DirectPg::~DirectPg() { PQfinish(conn_); }

bool DirectPg::Open(const std::string& server, const std::string& name, const engine::FileDefinition& definition) {
  record_length_ = definition.record_length;
  for (const engine::KeyDefinition& key : definition.keys) sort_keys_.emplace_back(engine::Segments(key));
  conn_ = PQconnectdb(server.c_str());
  if (PQstatus(conn_) != CONNECTION_OK) return false;
  PGresult* settings = PQexec(conn_, "SET lock_timeout = '5s'; SET synchronous_commit = on");
  // The outcomes are gathered in ok instead of returning early, so that each result is cleared
  // whatever happened.
  bool ok = PQresultStatus(settings) == PGRES_COMMAND_OK;
  PQclear(settings);
  const std::string schema = "\"" + name + "\"";
  // The file's identity, which each change names as the engine's do.
  PGresult* identity = PQexec(conn_, engine::pg_sql::ForSchema("SELECT identity::text FROM @.definition", schema).c_str());
  ok = ok && PQresultStatus(identity) == PGRES_TUPLES_OK && PQntuples(identity) == 1;
  if (ok) identity_ = PQgetvalue(identity, 0, 0);
  PQclear(identity);
  const std::pair<const char*, const char*> statements[] = {
      {"find_first", engine::pg_sql::kFindFirst},
      {"find_after", engine::pg_sql::kFindAfter},
      {"insert", engine::pg_sql::kCheckedInsert},
  };
  for (const auto& [statement, text] : statements) {
    PGresult* prepared = PQprepare(conn_, statement, engine::pg_sql::ForSchema(text, schema).c_str(), 0, nullptr);
    ok = ok && PQresultStatus(prepared) == PGRES_COMMAND_OK;
    PQclear(prepared);
  }
  return ok;
}

bool DirectPg::Find(const char* statement, int key, bool with_point, uint8_t* record) {
  const std::string key_bytes = BigEndian(static_cast<uint32_t>(key), 4), seq_bytes = BigEndian(seq_, 8);
  // find_first is sent just the key number; find_after also takes value_ and seq_ as the point to
  // continue after. The pointer into value_ stays good because the string is reassigned only after
  // the call.
  const char* values[] = {key_bytes.data(), value_.data(), seq_bytes.data()};
  const int lengths[] = {4, static_cast<int>(value_.size()), 8};
  const int formats[] = {1, 1, 1};
  PGresult* result = PQexecPrepared(conn_, statement, with_point ? 3 : 1, values, lengths, formats, 1);
  bool found = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 &&
               static_cast<uint32_t>(PQgetlength(result, 0, 4)) == record_length_;
  if (found) {
    // These copies must come before PQclear, which frees the memory the pointers refer to. A miss
    // skips them, so the position stays where it was.
    value_.assign(PQgetvalue(result, 0, 0), static_cast<size_t>(PQgetlength(result, 0, 0)));
    seq_ = FromBigEndian(PQgetvalue(result, 0, 1));
    std::memcpy(record, PQgetvalue(result, 0, 4), record_length_);
  }
  PQclear(result);
  return found;
}

bool DirectPg::GetEqual(int key, const std::string& value, uint8_t* record) {
  value_ = value;
  seq_ = -1;  // before every duplicate of the value
  // The search can land on another value when none is equal, hence the comparison. By then
  // `record` and the position already hold that other entry.
  return Find("find_after", key, true, record) && value_ == value;
}

bool DirectPg::GetFirst(int key, uint8_t* record) { return Find("find_first", key, false, record); }

bool DirectPg::GetNext(int key, uint8_t* record) { return Find("find_after", key, true, record); }

bool DirectPg::Insert(const uint8_t* record) {
  // The record and each key's sort key, as a binary bytea[] (see PgParams::BytesArray).
  const std::string_view data(reinterpret_cast<const char*>(record), record_length_);
  // The array header gives one dimension, no nulls, element type bytea, the number of keys and
  // lower bound 1. Each key follows as a 4-byte length and its bytes, so a 3-byte key adds 7
  // bytes.
  std::string keys = BigEndian(1, 4) + BigEndian(0, 4) + BigEndian(17, 4) + BigEndian(sort_keys_.size(), 4) +
                     BigEndian(1, 4);
  values_.resize(sort_keys_.size());
  for (size_t i = 0; i < sort_keys_.size(); ++i) {
    if (!sort_keys_[i].FromRecord(data, &values_[i])) return false;
    keys += BigEndian(values_[i].size(), 4) + values_[i];
  }
  const char* values[] = {data.data(), keys.data(), identity_.c_str()};
  // The identity goes as null-terminated text, for which libpq ignores the length.
  const int lengths[] = {static_cast<int>(record_length_), static_cast<int>(keys.size()), 0};
  const int formats[] = {1, 1, 0};
  PGresult* result = PQexecPrepared(conn_, "insert", 3, values, lengths, formats, 1);
  // Columns outcome (int4, 0 when stored), refused, record id.
  bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 &&
            std::memcmp(PQgetvalue(result, 0, 0), "\0\0\0\0", 4) == 0 && FromBigEndian(PQgetvalue(result, 0, 2)) > 0;
  PQclear(result);
  return ok;
}

}  // namespace engine_bench
