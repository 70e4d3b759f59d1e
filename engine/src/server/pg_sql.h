// Every SQL text of the server store, in one place.
//
// One data file is one schema; `@` in a text stands for the schema's name,
// quoted as an identifier (ForSchema, with PgConnection::QuoteIdentifier),
// and the name itself is one that IsServerFileName accepts. Record bytes and key values are only ever bound
// parameters. Key values are bytea, which compares as unsigned bytes with a
// shorter prefix first and no collation: the local store's order. Each key's
// order lives in `entries` under its key number, `seq` ordering duplicates
// by the ticket drawn for them (0 in a unique key, so the primary key itself
// refuses a second equal value); tickets and record ids come from one
// sequence, so a ticket is never drawn twice. Seeks are row-value
// comparisons on (k, seq), served by the primary key's index.
#ifndef ENGINE_SRC_PG_SQL_H_
#define ENGINE_SRC_PG_SQL_H_

#include <string>
#include <string_view>

namespace engine::pg_sql {

// The layout of a server file's tables. Files of format 1 keep opening and
// working; UpgradeDataFile (recman upgrade) moves one to the current format.
//   1  definition, keys, segments, records, entries, tickets; the change
//      functions insert_record(rec, ks), update_record(rid, ver, rec, ks,
//      browse), delete_record(rid, ver)
//   2  the file's identity (definition.identity), drawn at random by every
//      create, replace, restore and upgrade, which every statement of an
//      open checks in its own round trip: an open of an older identity
//      answers FILE_REPLACED from its next call, even when the schema was
//      dropped and made again under the same name (whose sequences and
//      counters start again). The change functions take the identity as
//      their last argument; those of format 1 stay, answering 98 (FILE_REPLACED)
//      to an engine that opened the file before it moved. A table of marks
//      (@.marks, names in core/definition.h). This is the one new server
//      format of this round: every change of what a server file holds in
//      this round adds to it, never a format 3.
// An engine of format 1 prepares its statements before it reads the format:
// every one of them still prepares on a file of format 2 (the same tables
// and function signatures), so that it then reads format 2 and refuses the
// file with NOT_A_RECORD_FILE, not IO_ERROR.
inline constexpr int kServerFormat = 2;
inline constexpr int kOldestServerFormat = 1;
inline constexpr int kIdentityServerFormat = 2;

// `text` with every `@` replaced by `schema` (already quoted).
inline std::string ForSchema(std::string_view text, std::string_view schema) {
  std::string out;
  for (char c : text) {
    if (c == '@') out += schema;
    else out += c;
  }
  return out;
}

// A read of an open of a file with an identity: the read `read` (which
// takes `params` parameters) joined to the definition's one row, with as
// its last column whether the file's identity is still the open's (the
// parameter after the read's). The row is there whatever the read finds:
// when it finds nothing, its columns are null.
inline std::string CheckedRead(std::string_view read, int params) {
  return "SELECT f.*, (d.identity = $" + std::to_string(params + 1) +
         "::uuid)::integer FROM @.definition AS d LEFT JOIN LATERAL (" + std::string(read) + ") AS f ON true";
}

// Settings of every session, run once right after it connects, over what a
// role or database sets: a lock held by another client's running transaction
// is waited for $1 ms at most (then 85), as the local store's busy timeout;
// a statement runs $2 ms at most; the server never ends an idle session
// itself; names resolve in pg_catalog only (pg_temp last, so no temporary
// object hides one); each statement sees the last committed state (READ
// COMMITTED: lost updates are refused by the record's version, not by
// serialization failures); a commit returns only once durable.
// synchronous_commit is raised to `on` where the server or role set less
// (off, local, remote_write) and never lowered: a server that waits for its
// synchronous standby to apply a commit (remote_apply) keeps doing so, and
// with a synchronous standby named every commit acknowledged is on that
// standby too. One statement, its settings made left to right.
inline constexpr const char* kSessionSettings =
    "SELECT pg_catalog.set_config('lock_timeout', $1::text, false),"
    " pg_catalog.set_config('statement_timeout', $2::text, false),"
    " pg_catalog.set_config('idle_session_timeout', '0', false),"
    " pg_catalog.set_config('idle_in_transaction_session_timeout', '0', false),"
    " pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', false),"
    " pg_catalog.set_config('default_transaction_isolation', 'read committed', false),"
    " pg_catalog.set_config('client_min_messages', 'warning', false),"
    " pg_catalog.set_config('synchronous_commit', CASE WHEN"
    " pg_catalog.current_setting('synchronous_commit') IN ('off', 'local', 'remote_write') THEN 'on'"
    " ELSE pg_catalog.current_setting('synchronous_commit') END, false)";
// Whole-file work streams as long as the file is big: no statement limit
// for the rest of its transaction.
inline constexpr const char* kNoStatementLimit = "SET LOCAL statement_timeout = 0";

// The shape of file $1's schema as the catalog tells it (a column of
// kOpenChecks), for the comparison
// with what the engine makes (schema_shape.h): one line per object that
// decides how the file behaves, "what<TAB>how", as bytes. Only the engine's
// own names are looked at (other tables of the schema are the shop's), but
// on them everything: each table's kind, columns, constraints, unique
// indexes, triggers, rules, row security and inheritance, each sequence's
// parameters, and each function of the engine's names with its arguments,
// result, language, settings and code. Tabs, line ends and backslashes are
// escaped, so no line can pass for another. A catalog read: it cannot fail,
// whatever was done to the schema.
#define ENGINE_PG_ESCAPED_(text) \
  "pg_catalog.replace(pg_catalog.replace(pg_catalog.replace(" text ", E'\\\\', E'\\\\\\\\'), E'\\t', E'\\\\t')," \
  " E'\\n', E'\\\\n')"
#define ENGINE_PG_IN_SCHEMA_ " JOIN pg_catalog.pg_namespace AS ns ON ns.oid = "
#define ENGINE_PG_SCHEMA_SHAPE_ \
    "WITH ours AS (SELECT c.oid, c.relname, c.relkind, c.relpersistence, c.relrowsecurity, c.relforcerowsecurity" \
    "  FROM pg_catalog.pg_class AS c" ENGINE_PG_IN_SCHEMA_ "c.relnamespace WHERE ns.nspname = $1::text" \
    "  AND c.relname IN ('definition', 'keys', 'segments', 'records', 'entries', 'marks', 'tickets', 'autoinc'))," \
    " shape(what, how) AS (" \
    "  SELECT CASE WHEN c.relkind = 'S' THEN 'sequence ' ELSE 'table ' END || c.relname," \
    "   CASE c.relkind WHEN 'r' THEN 'a table' WHEN 'S' THEN 'a sequence' WHEN 'v' THEN 'a view'" \
    "    WHEN 'm' THEN 'a materialized view' WHEN 'p' THEN 'a partitioned table' WHEN 'f' THEN 'a foreign table'" \
    "    ELSE 'an object of kind ' || c.relkind::text END" \
    "   || CASE c.relpersistence WHEN 'u' THEN ', unlogged' WHEN 't' THEN ', temporary' ELSE '' END" \
    "   || CASE WHEN c.relrowsecurity OR c.relforcerowsecurity THEN ', with row security' ELSE '' END" \
    "   || CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_inherits AS i WHERE i.inhparent = c.oid OR i.inhrelid = c.oid)" \
    "    THEN ', in an inheritance' ELSE '' END FROM ours AS c" \
    "  UNION ALL SELECT 'column ' || c.relname || '.' || a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod)" \
    "   || CASE WHEN a.attnotnull THEN ' not null' ELSE '' END || CASE WHEN a.atthasdef THEN ' with a default' ELSE '' END" \
    "   || CASE WHEN a.attgenerated <> '' THEN ', generated' ELSE '' END" \
    "   || CASE WHEN a.attidentity <> '' THEN ', an identity' ELSE '' END" \
    "   FROM ours AS c JOIN pg_catalog.pg_attribute AS a ON a.attrelid = c.oid" \
    "   WHERE c.relkind <> 'S' AND a.attnum > 0 AND NOT a.attisdropped" \
    "  UNION ALL SELECT c.relname || ' ' || pg_catalog.pg_get_constraintdef(k.oid), ''" \
    "   FROM ours AS c JOIN pg_catalog.pg_constraint AS k ON k.conrelid = c.oid WHERE k.contype <> 'n'" \
    "  UNION ALL SELECT 'unique index ' || i.relname || ' on ' || c.relname, ''" \
    "   FROM ours AS c JOIN pg_catalog.pg_index AS x ON x.indrelid = c.oid JOIN pg_catalog.pg_class AS i" \
    "   ON i.oid = x.indexrelid WHERE x.indisunique" \
    "   AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint AS k WHERE k.conindid = x.indexrelid)" \
    "  UNION ALL SELECT 'trigger ' || t.tgname || ' on ' || c.relname, ''" \
    "   FROM ours AS c JOIN pg_catalog.pg_trigger AS t ON t.tgrelid = c.oid WHERE NOT t.tgisinternal" \
    "  UNION ALL SELECT 'rule ' || r.rulename || ' on ' || c.relname, ''" \
    "   FROM ours AS c JOIN pg_catalog.pg_rewrite AS r ON r.ev_class = c.oid" \
    "  UNION ALL SELECT 'policy ' || p.polname || ' on ' || c.relname, ''" \
    "   FROM ours AS c JOIN pg_catalog.pg_policy AS p ON p.polrelid = c.oid" \
    "  UNION ALL SELECT 'sequence ' || c.relname || ' counting', pg_catalog.format_type(s.seqtypid, NULL)" \
    "   || ' from ' || s.seqstart || ' by ' || s.seqincrement || ' between ' || s.seqmin || ' and ' || s.seqmax" \
    "   || CASE WHEN s.seqcycle THEN ', cycling' ELSE '' END" \
    "   FROM ours AS c JOIN pg_catalog.pg_sequence AS s ON s.seqrelid = c.oid" \
    "  UNION ALL SELECT 'function ' || p.proname || '(' || pg_catalog.pg_get_function_arguments(p.oid) || ')'," \
    "   pg_catalog.pg_get_function_result(p.oid) || ' ' || l.lanname || ' ' || p.provolatile::text" \
    "   || CASE WHEN p.prosecdef THEN ' definer' ELSE '' END || CASE WHEN p.proisstrict THEN ' strict' ELSE '' END" \
    "   || ' [' || coalesce(pg_catalog.array_to_string(p.proconfig, '; '), '') || '] ' || p.prosrc" \
    "   FROM pg_catalog.pg_proc AS p" ENGINE_PG_IN_SCHEMA_ "p.pronamespace" \
    "   JOIN pg_catalog.pg_language AS l ON l.oid = p.prolang WHERE ns.nspname = $1::text" \
    "   AND p.proname IN ('key_bytes', 'insert_record', 'update_record', 'delete_record'))" \
    " SELECT pg_catalog.textsend(coalesce(pg_catalog.string_agg(" ENGINE_PG_ESCAPED_("what") " || E'\\t' || " \
    ENGINE_PG_ESCAPED_("how") ", E'\\n' ORDER BY what, how), '')) FROM shape"

// Record locks (server_locks.h): session advisory locks keyed by the
// records table's oid and the record's position, both as 32-bit integers
// (the low 32 bits); a key value's by the entries table's oid and a 32-bit
// hash of its key number and sort key.
#define ENGINE_PG_RECORDS_KEY_ "((('@.records'::pg_catalog.regclass)::pg_catalog.oid::bigint::bit(32))::integer)"
#define ENGINE_PG_ENTRIES_KEY_ "((('@.entries'::pg_catalog.regclass)::pg_catalog.oid::bigint::bit(32))::integer)"
inline std::string PositionKey(std::string_view position) {
  return "((" + std::string(position) + ")::bigint::bit(32))::integer";
}
inline std::string ValueKey(std::string_view key, std::string_view k) {
  return "(('x' || pg_catalog.substr(pg_catalog.md5(pg_catalog.int4send(" + std::string(key) + ") || " +
         std::string(k) + "), 1, 8))::bit(32))::integer";
}

// A read that locks the record it returns, in its own statement: the read
// `read` (taking `params` parameters, its record's position `id`) with three
// columns after its own: whether the lock was taken now (null: no record,
// or the session holds it already, being one of the positions of the
// int8[] parameter after the read's), whether the single lock of the
// position in the parameter after that (-1: none) was let go (only once the
// new lock is taken, and never when it is the record read), and the records
// table's lock key. The lock is tried, never waited for.
inline std::string LockedRead(std::string_view read, int params, std::string_view id) {
  const std::string held = "$" + std::to_string(params + 1) + "::bigint[]";
  const std::string single = "$" + std::to_string(params + 2) + "::bigint";
  const std::string position = "(" + std::string(id) + ")::bigint";
  return "SELECT r.*, l.taken, CASE WHEN l.taken AND " + single + " >= 0 AND " + single + " <> " + position +
         " THEN pg_catalog.pg_advisory_unlock(" ENGINE_PG_RECORDS_KEY_ ", " + PositionKey(single) +
         ") END, " ENGINE_PG_RECORDS_KEY_ " FROM (" + std::string(read) +
         ") AS r CROSS JOIN LATERAL (SELECT CASE WHEN " + position + " = ANY(" + held +
         ") THEN NULL ELSE pg_catalog.pg_try_advisory_lock(" ENGINE_PG_RECORDS_KEY_ ", " + PositionKey(position) +
         ") END AS taken OFFSET 0) AS l";
}

// A change with the record locks of other sessions checked first and, in a
// transaction, kept to its end. `call` is the change (kInsert, kUpdate,
// kDelete or their checked forms, of `params` parameters); the parameter
// after them is 1 inside a transaction (the client's), else 0.
//   - The change goes ahead only when no other session holds a lock on its
//     record (Update, Delete) or on a unique key value it takes (Insert:
//     every one; Update: those it changes to): else the outcome is 84 at
//     once, and nothing is written. Each look is a try and at once a
//     release, so it waits for nothing and holds nothing; this session's
//     own locks (its blocks', its transaction's) never stand in its way.
//   - In a transaction, a change made takes transaction-level locks on its
//     record (and a shared one on the record's one-number key, which tells
//     `recman who` it is a transaction's) and on every unique key value it
//     took or gave up (Insert: its values; Update: the values it changed
//     from and to; Delete: its values), which the server lets go at COMMIT
//     or ROLLBACK alone:
//     another client's change of them, or a read with a no-wait bias,
//     answers 84 until then, and a wait bias waits for the end.
//   - Once the change is made, the session's own lock on its record in the
//     parameter after that (-1: none; a block's single lock, which the
//     change releases) is let go in the same statement: handed to a
//     transaction-level lock first, so that it is free only once the change
//     is committed (a waiter's fresh read then sees it).
// The columns are the change's own, the outcome first.
enum class ChangeKind { kInsert, kUpdate, kDelete };
inline std::string LockedChange(ChangeKind kind, std::string_view call, int params) {
  const std::string in_transaction = "$" + std::to_string(params + 1) + "::integer <> 0";
  const std::string let_go = "$" + std::to_string(params + 2) + "::bigint";
  auto free = [](const std::string& table, const std::string& value) {
    return "(CASE WHEN pg_catalog.pg_try_advisory_lock(" + table + ", " + value +
           ") THEN pg_catalog.pg_advisory_unlock(" + table + ", " + value + ") ELSE false END)";
  };
  auto take = [](const std::string& table, const std::string& value) {
    return "pg_catalog.pg_try_advisory_xact_lock(" + table + ", " + value + ")";
  };
  const std::string records = ENGINE_PG_RECORDS_KEY_, entries = ENGINE_PG_ENTRIES_KEY_;
  const std::string value = ValueKey("v.key", "v.k");
  // The unique key values the change takes or gives up (v), checked free
  // (free.ok), the change itself gated on it (done), and the locks kept.
  std::string sql = "WITH ";
  std::string record, columns;
  switch (kind) {
    case ChangeKind::kInsert:
      sql += "v AS MATERIALIZED (SELECT n.number AS key, ($2::bytea[])[n.number + 1] AS k FROM @.keys AS n"
             " WHERE NOT n.duplicates), ";
      record = "d.rid";
      columns = "coalesce(d.outcome, 84), coalesce(d.refused, -1), coalesce(d.rid, 0::bigint)";
      break;
    case ChangeKind::kUpdate:
      sql += "o AS MATERIALIZED (SELECT e.key, e.k FROM @.entries AS e JOIN @.keys AS n ON n.number = e.key"
             " WHERE e.id = $1::bigint AND NOT n.duplicates), "
             "w AS MATERIALIZED (SELECT n.number AS key, ($4::bytea[])[n.number + 1] AS k FROM @.keys AS n"
             " WHERE NOT n.duplicates), "
             "v AS MATERIALIZED ((SELECT key, k FROM o EXCEPT SELECT key, k FROM w)"
             " UNION (SELECT key, k FROM w EXCEPT SELECT key, k FROM o)), ";
      record = "$1::bigint";
      columns = "coalesce(d.outcome, 84), coalesce(d.new_version, 0::bigint), d.placed_seq";
      break;
    case ChangeKind::kDelete:
      sql += "v AS MATERIALIZED (SELECT e.key, e.k FROM @.entries AS e JOIN @.keys AS n ON n.number = e.key"
             " WHERE e.id = $1::bigint AND NOT n.duplicates), ";
      record = "$1::bigint";
      columns = "coalesce(d.outcome, 84)";
      break;
  }
  // A Delete gives its values up but takes none: only its record is looked at.
  std::string ok = kind == ChangeKind::kInsert ? "true" : free(records, PositionKey(record));
  if (kind != ChangeKind::kDelete) ok += " AND NOT EXISTS (SELECT 1 FROM v WHERE NOT " + free(entries, value) + ")";
  sql += "free AS MATERIALIZED (SELECT " + ok + " AS ok), ";
  sql += "done AS MATERIALIZED (" + std::string(call) + " WHERE (SELECT ok FROM free)), ";
  // Beside the record's lock a shared one under the one-number key (the
  // records table's oid above the position), which no record lock meets: what
  // `recman who` tells a transaction's locks by.
  const std::string marked = "pg_catalog.pg_try_advisory_xact_lock_shared(((" + records + ")::bigint << 32) | ((" +
                             std::string(record) + ")::bigint & 4294967295))";
  sql += "kept AS MATERIALIZED (SELECT pg_catalog.count(*) AS n FROM (SELECT " + take(records, PositionKey(record)) +
         " FROM done AS d UNION ALL SELECT " + marked + " FROM done AS d UNION ALL SELECT " + take(entries, value) +
         " FROM v) AS t WHERE (SELECT d.outcome = 0 FROM done AS d) AND " + in_transaction + "), ";
  sql += "gone AS MATERIALIZED (SELECT pg_catalog.count(CASE WHEN " + take(records, PositionKey(let_go)) +
         " THEN pg_catalog.pg_advisory_unlock(" + records + ", " + PositionKey(let_go) +
         ") END) AS n FROM (SELECT 1) AS one WHERE (SELECT d.outcome = 0 FROM done AS d) AND " + let_go + " >= 0) ";
  sql += "SELECT " + columns + " FROM free AS f LEFT JOIN done AS d ON true CROSS JOIN kept CROSS JOIN gone";
  return sql;
}
// Each open of a file holds a shared advisory lock on position 0 of its
// records table (no record has it), which no record lock meets: `recman
// who` lists the sessions that have the file open from it. A try, so it
// never waits; taken once per open and session, let go at Close.
inline constexpr const char* kMarkOpen =
    "SELECT pg_catalog.pg_try_advisory_lock_shared(" ENGINE_PG_RECORDS_KEY_ ", 0)";
inline constexpr const char* kUnmarkOpen =
    "SELECT pg_catalog.pg_advisory_unlock_shared(" ENGINE_PG_RECORDS_KEY_ ", 0)";
#undef ENGINE_PG_RECORDS_KEY_
#undef ENGINE_PG_ENTRIES_KEY_

// What Open must know before it sends any statement that could fail (and so
// end a client's running transaction): catalog reads only, each name looked
// up only where the schema may be used. $1 the file's name. Columns: the
// schema is there, this role may use it, it holds every table of a data
// file, the role may read them, the role may change the records, the schema's
// shape.
#define ENGINE_PG_TABLE_(table) "pg_catalog.to_regclass(pg_catalog.quote_ident($1::text) || '." table "')"
#define ENGINE_PG_READS_(table) " AND pg_catalog.has_table_privilege(" ENGINE_PG_TABLE_(table) ", 'SELECT')"
#define ENGINE_PG_WRITES_(table) \
  " AND pg_catalog.has_table_privilege(" ENGINE_PG_TABLE_(table) ", 'INSERT, UPDATE, DELETE')"
inline constexpr const char* kOpenChecks =
    "SELECT n.oid IS NOT NULL, u.usable, o.ours, o.ours" ENGINE_PG_READS_("definition") ENGINE_PG_READS_("records")
    ENGINE_PG_READS_("entries") ENGINE_PG_READS_("keys") ENGINE_PG_READS_("segments")
    ", o.ours" ENGINE_PG_WRITES_("records") ENGINE_PG_WRITES_("entries")
    " AND pg_catalog.has_sequence_privilege(" ENGINE_PG_TABLE_("tickets") ", 'USAGE')"
    ", (" ENGINE_PG_SCHEMA_SHAPE_ ")"
    " FROM (SELECT 1) AS one"
    " LEFT JOIN pg_catalog.pg_namespace AS n ON n.nspname = $1::text"
    " CROSS JOIN LATERAL (SELECT n.oid IS NOT NULL AND pg_catalog.has_schema_privilege(n.oid, 'USAGE') AS usable) AS u"
    " CROSS JOIN LATERAL (SELECT CASE WHEN u.usable THEN " ENGINE_PG_TABLE_("definition") " IS NOT NULL AND "
    ENGINE_PG_TABLE_("records") " IS NOT NULL AND " ENGINE_PG_TABLE_("entries") " IS NOT NULL AND "
    ENGINE_PG_TABLE_("keys") " IS NOT NULL AND " ENGINE_PG_TABLE_("segments") " IS NOT NULL AND "
    ENGINE_PG_TABLE_("tickets") " IS NOT NULL ELSE false END AS ours) AS o";
#undef ENGINE_PG_TABLE_
#undef ENGINE_PG_READS_
#undef ENGINE_PG_WRITES_
#undef ENGINE_PG_SCHEMA_SHAPE_
#undef ENGINE_PG_IN_SCHEMA_
#undef ENGINE_PG_ESCAPED_


// What Open expects of these tables is listed in schema_shape.cc: a change
// here is a change there.
inline constexpr const char* kCreateSchema =
    "CREATE SCHEMA @;"
    // The definition as Create and Stat lay it out (definition_layout.h), the
    // layout text the data tool keeps, and the file's identity.
    "CREATE TABLE @.definition(format integer NOT NULL, record_length integer NOT NULL,"
    " definition bytea NOT NULL, layout bytea NOT NULL, identity uuid NOT NULL DEFAULT pg_catalog.gen_random_uuid());"
    // What the server itself needs of the keys: duplicates, modifiable, and
    // each segment's bytes (for the check that a fixed key keeps its value).
    "CREATE TABLE @.keys(number integer PRIMARY KEY, duplicates boolean NOT NULL, modifiable boolean NOT NULL);"
    "CREATE TABLE @.segments(key integer NOT NULL, segment integer NOT NULL, \"offset\" integer NOT NULL,"
    " length integer NOT NULL, PRIMARY KEY (key, segment));"
    "CREATE SEQUENCE @.tickets;"
    // The counter of the file's auto-numbered key, if it has one (and then
    // the mark kMarkAutoNumberedKeys): a number it gives is never given
    // again, whatever becomes of the transaction.
    "CREATE SEQUENCE @.autoinc;"
    "CREATE TABLE @.records(id bigint PRIMARY KEY, version bigint NOT NULL, data bytea NOT NULL);"
    // k: the key's sort key (sort_key.h), made by the engine.
    "CREATE TABLE @.entries(key integer NOT NULL, k bytea NOT NULL, seq bigint NOT NULL,"
    " id bigint NOT NULL, PRIMARY KEY (key, k, seq));"
    "CREATE INDEX entries_by_record ON @.entries(id, key);"
    "CREATE TABLE @.marks(name text PRIMARY KEY, value bigint NOT NULL);";

// What format 2 adds to a file of format 1 (UpgradeDataFile), before
// kCreateFunctions and kSetFormat.
inline constexpr const char* kAddIdentity =
    "ALTER TABLE @.definition ADD COLUMN identity uuid NOT NULL DEFAULT pg_catalog.gen_random_uuid();"
    "CREATE TABLE @.marks(name text PRIMARY KEY, value bigint NOT NULL);";
inline constexpr const char* kFormatOf = "SELECT format FROM @.definition";
// Create replacing a file: its schema goes, with everything in it, and is
// made again in the same transaction.
inline constexpr const char* kDropSchema = "DROP SCHEMA @ CASCADE";
inline constexpr const char* kLockDefinition = "LOCK TABLE @.definition IN EXCLUSIVE MODE";
inline constexpr const char* kSetFormat = "UPDATE @.definition SET format = $1::integer";
// A create, replace, restore or upgrade: the file is another from now on.
inline constexpr const char* kNewIdentity = "UPDATE @.definition SET identity = pg_catalog.gen_random_uuid()";

// The functions of the current format, made with the file and made again
// by an upgrade (each CREATE OR REPLACE keeps its signature and result).
inline constexpr const char* kCreateFunctions =
    // The bytes of key `key_number` in `rec`, its segments one after another.
    "CREATE OR REPLACE FUNCTION @.key_bytes(rec bytea, key_number integer) RETURNS bytea LANGUAGE sql STABLE"
    " SET search_path = pg_catalog, pg_temp AS $f$"
    " SELECT pg_catalog.string_agg(pg_catalog.substring(rec, s.\"offset\" + 1, s.length), ''::pg_catalog.bytea"
    " ORDER BY s.segment)"
    " FROM @.segments AS s WHERE s.key = key_number $f$;"
    // Every change is one function, whose refusals are outcomes, never
    // errors: inside a client's transaction a refused change is undone alone
    // and the transaction goes on. Outcomes are statuses: 0, 5 (a unique key
    // holds a value already), 10 (a fixed key's value would change), 80 (the
    // record changed or went since it was read), 85 (another client's running
    // transaction holds what the change needs, for the whole lock_timeout),
    // 98 (fid is not the file's identity: the file was replaced since the
    // caller opened it), 2 (a ticket drawn is stored already: the ticket
    // counter was set back by hand, and no value of the change is the cause,
    // so it is not 5).
    //
    // Adds a record and its entries, ks[n + 1] being key n's sort key.
    // refused: on 5, the lowest unique key that holds one of its values (-1
    // when that value is gone again by the time it is looked for).
    "CREATE OR REPLACE FUNCTION @.insert_record(rec bytea, ks bytea[], fid uuid,"
    " OUT outcome integer, OUT refused integer, OUT rid bigint)"
    " LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $f$ BEGIN"
    "  outcome := 0; refused := -1; rid := 0;"
    "  IF NOT EXISTS (SELECT 1 FROM @.definition WHERE identity = fid) THEN outcome := 98; RETURN; END IF;"
    "  rid := pg_catalog.nextval('@.tickets'::pg_catalog.regclass);"
    "  BEGIN"
    "   INSERT INTO @.records(id, version, data) VALUES (rid, 1, rec);"
    "   INSERT INTO @.entries(key, k, seq, id)"
    "    SELECT number, ks[number + 1], CASE WHEN duplicates THEN rid ELSE 0 END, rid FROM @.keys;"
    "  EXCEPTION"
    "   WHEN unique_violation THEN"
    "    outcome := 5;"
    "    SELECT coalesce(pg_catalog.min(n.number), -1) INTO refused FROM @.keys AS n"
    "     WHERE NOT n.duplicates AND EXISTS (SELECT 1 FROM @.entries AS e WHERE e.key = n.number"
    "      AND e.seq = 0 AND e.k = ks[n.number + 1]);"
    "    IF refused = -1 AND (EXISTS (SELECT 1 FROM @.records WHERE id = rid) OR EXISTS (SELECT 1 FROM @.entries AS e"
    "     JOIN @.keys AS n ON n.number = e.key WHERE n.duplicates AND e.k = ks[n.number + 1] AND e.seq = rid)) THEN"
    "     outcome := 2; END IF;"
    "    rid := 0;"
    "   WHEN lock_not_available OR deadlock_detected THEN outcome := 85; rid := 0;"
    "  END;"
    " END $f$;"
    // Replaces record rid if it is still in version ver. The row lock waits
    // lock_timeout for another client's running transaction. A key whose
    // sort key changes goes after its duplicates (a new ticket); an unchanged
    // one keeps its entry. placed_seq: the entry's seq in key `browse`.
    "CREATE OR REPLACE FUNCTION @.update_record(rid bigint, ver bigint, rec bytea, ks bytea[], browse integer,"
    " fid uuid, OUT outcome integer, OUT new_version bigint, OUT placed_seq bigint)"
    " LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $f$ DECLARE old bytea; ticket bigint; BEGIN"
    "  outcome := 0;"
    "  IF NOT EXISTS (SELECT 1 FROM @.definition WHERE identity = fid) THEN outcome := 98; RETURN; END IF;"
    "  BEGIN"
    "   SELECT data INTO old FROM @.records WHERE id = rid AND version = ver FOR UPDATE;"
    "   IF NOT FOUND THEN outcome := 80; RETURN; END IF;"
    "   IF EXISTS (SELECT 1 FROM @.keys WHERE NOT modifiable"
    "    AND @.key_bytes(old, number) IS DISTINCT FROM @.key_bytes(rec, number)) THEN outcome := 10; RETURN; END IF;"
    "   IF EXISTS (SELECT 1 FROM @.entries AS e JOIN @.keys AS n ON n.number = e.key"
    "    WHERE e.id = rid AND n.duplicates AND e.k <> ks[e.key + 1]) THEN"
    "    ticket := pg_catalog.nextval('@.tickets'::pg_catalog.regclass); END IF;"
    "   DELETE FROM @.entries AS e WHERE e.id = rid AND e.k <> ks[e.key + 1];"
    "   INSERT INTO @.entries(key, k, seq, id)"
    "    SELECT n.number, ks[n.number + 1], CASE WHEN n.duplicates THEN ticket ELSE 0 END, rid FROM @.keys AS n"
    "    WHERE NOT EXISTS (SELECT 1 FROM @.entries AS e WHERE e.id = rid AND e.key = n.number);"
    "   UPDATE @.records SET version = version + 1, data = rec WHERE id = rid RETURNING version INTO new_version;"
    "   SELECT seq INTO placed_seq FROM @.entries WHERE id = rid AND key = browse;"
    "  EXCEPTION"
    "   WHEN unique_violation THEN outcome := 5;"
    "    IF ticket IS NOT NULL AND EXISTS (SELECT 1 FROM @.entries AS e JOIN @.keys AS n ON n.number = e.key"
    "     WHERE n.duplicates AND e.k = ks[n.number + 1] AND e.seq = ticket) THEN outcome := 2; END IF;"
    "   WHEN lock_not_available OR deadlock_detected THEN outcome := 85;"
    "  END;"
    " END $f$;"
    // Removes record rid and its entries if it is still in version ver.
    "CREATE OR REPLACE FUNCTION @.delete_record(rid bigint, ver bigint, fid uuid, OUT outcome integer)"
    " LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $f$ BEGIN"
    "  outcome := 0;"
    "  IF NOT EXISTS (SELECT 1 FROM @.definition WHERE identity = fid) THEN outcome := 98; RETURN; END IF;"
    "  BEGIN"
    "   DELETE FROM @.records WHERE id = rid AND version = ver;"
    "   IF NOT FOUND THEN outcome := 80; RETURN; END IF;"
    "   DELETE FROM @.entries WHERE id = rid;"
    "  EXCEPTION WHEN lock_not_available OR deadlock_detected THEN outcome := 85;"
    "  END;"
    " END $f$;"
    // The change functions of format 1, for an engine of format 1: one that
    // opens the file prepares them and then refuses the file by its format;
    // one that opened it before it moved to this format is told that it was
    // replaced.
    "CREATE OR REPLACE FUNCTION @.insert_record(rec bytea, ks bytea[], OUT outcome integer, OUT refused integer,"
    " OUT rid bigint) LANGUAGE sql SET search_path = pg_catalog, pg_temp AS $f$ SELECT 98, -1, 0::bigint $f$;"
    "CREATE OR REPLACE FUNCTION @.update_record(rid bigint, ver bigint, rec bytea, ks bytea[], browse integer,"
    " OUT outcome integer, OUT new_version bigint, OUT placed_seq bigint)"
    " LANGUAGE sql SET search_path = pg_catalog, pg_temp AS $f$ SELECT 98, 0::bigint, NULL::bigint $f$;"
    "CREATE OR REPLACE FUNCTION @.delete_record(rid bigint, ver bigint, OUT outcome integer)"
    " LANGUAGE sql SET search_path = pg_catalog, pg_temp AS $f$ SELECT 98 $f$;";

inline constexpr const char* kInsertDefinition =
    "INSERT INTO @.definition(format, record_length, definition, layout)"
    " VALUES ($1::integer, $2::integer, $3::bytea, $4::bytea)";
inline constexpr const char* kReadLayout = "SELECT layout FROM @.definition";
inline constexpr const char* kReadDefinitionAndLayout = "SELECT format, definition, layout FROM @.definition";
inline constexpr const char* kInsertKey =
    "INSERT INTO @.keys(number, duplicates, modifiable) VALUES ($1::integer, $2::integer <> 0, $3::integer <> 0)";
inline constexpr const char* kInsertMark = "INSERT INTO @.marks(name, value) VALUES ($1::text, $2::bigint)";
// Sets the mark of a feature ($1, a name of core/definition.h) once.
inline constexpr const char* kSetMark =
    "INSERT INTO @.marks(name, value) VALUES ($1::text, 1) ON CONFLICT (name) DO NOTHING";
inline constexpr const char* kInsertSegment =
    "INSERT INTO @.segments(key, segment, \"offset\", length) VALUES ($1::integer, $2::integer, $3::integer, $4::integer)";
inline constexpr const char* kReadDefinition = "SELECT format, definition FROM @.definition";
// The server's tables of keys and of segments as text (schema_shape.h
// KeyTableProblems).
#define ENGINE_PG_KEY_TABLES_ \
  "(SELECT coalesce(pg_catalog.string_agg(number || ':' || duplicates::integer || ':' || modifiable::integer, ';'" \
  " ORDER BY number), '') FROM @.keys), (SELECT coalesce(pg_catalog.string_agg(key || ':' || segment || ':' ||" \
  " \"offset\" || ':' || length, ';' ORDER BY key, segment), '') FROM @.segments)"
inline constexpr const char* kKeyTables = "SELECT " ENGINE_PG_KEY_TABLES_;
// What Open reads of a file whose schema is the engine's, in one round
// trip: the format, the definition, the identity (format 2) and the tables
// of keys and segments.
inline constexpr const char* kReadOpenDefinition1 =
    "SELECT format, definition, NULL::text, " ENGINE_PG_KEY_TABLES_ " FROM @.definition";
inline constexpr const char* kReadOpenDefinition2 =
    "SELECT format, definition, identity::text, " ENGINE_PG_KEY_TABLES_ " FROM @.definition";
#undef ENGINE_PG_KEY_TABLES_
// The definition's row against the file's definition ($1 its record length):
// the rows there, and those whose record length is another.
inline constexpr const char* kDefinitionRows =
    "SELECT pg_catalog.count(*), pg_catalog.count(*) FILTER (WHERE record_length <> $1::integer) FROM @.definition";
// Ids stored twice, and entries of a key stored twice (what the primary
// keys refuse).
inline constexpr const char* kCountRepeatedIds =
    "SELECT pg_catalog.count(*) FROM (SELECT id FROM @.records GROUP BY id HAVING pg_catalog.count(*) > 1) AS twice";
inline constexpr const char* kCountRepeatedEntries =
    "SELECT pg_catalog.count(*) FROM (SELECT 1 FROM @.entries GROUP BY key, k, seq HAVING pg_catalog.count(*) > 1)"
    " AS twice";

// The record operations, prepared once per connection. Describe: the
// record count and the server's page size.
inline constexpr const char* kDescribe = "SELECT count(*), pg_catalog.current_setting('block_size')::bigint FROM @.records";
inline constexpr const char* kInsert = "SELECT outcome, refused, rid FROM @.insert_record($1::bytea, $2::bytea[])";
inline constexpr const char* kUpdate =
    "SELECT outcome, new_version, placed_seq"
    " FROM @.update_record($1::bigint, $2::bigint, $3::bytea, $4::bytea[], $5::integer)";
inline constexpr const char* kDelete = "SELECT outcome FROM @.delete_record($1::bigint, $2::bigint)";
// The auto-numbered key's counter, prepared only for a file that has such a
// key (older files have no sequence): the next number, and the counter
// raised to $1 when $1 is not below the next number it would give.
inline constexpr const char* kNextNumber = "SELECT nextval('@.autoinc')";
// The highest number the counter gave or was raised to (0: none yet).
inline constexpr const char* kNumberCounter =
    "SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END FROM @.autoinc";
inline constexpr const char* kRaiseNumber =
    "SELECT setval('@.autoinc', $1::bigint) FROM @.autoinc"
    " WHERE $1::bigint >= CASE WHEN is_called THEN last_value + 1 ELSE last_value END";
// The same on a file with an identity, which each takes last.
inline constexpr const char* kCheckedInsert =
    "SELECT outcome, refused, rid FROM @.insert_record($1::bytea, $2::bytea[], $3::uuid)";
inline constexpr const char* kCheckedUpdate =
    "SELECT outcome, new_version, placed_seq"
    " FROM @.update_record($1::bigint, $2::bigint, $3::bytea, $4::bytea[], $5::integer, $6::uuid)";
inline constexpr const char* kCheckedDelete = "SELECT outcome FROM @.delete_record($1::bigint, $2::bigint, $3::uuid)";

// By position (a record's id): the record with its entry in key $2, and
// steps in order of id (columns id, version, data); a record's version.
inline constexpr const char* kRecordAt =
    "SELECT r.version, r.data, e.k, e.seq FROM @.records AS r"
    " LEFT JOIN @.entries AS e ON e.id = r.id AND e.key = $2::integer WHERE r.id = $1::bigint";
inline constexpr const char* kStepFirst = "SELECT id, version, data FROM @.records ORDER BY id LIMIT 1";
inline constexpr const char* kStepLast = "SELECT id, version, data FROM @.records ORDER BY id DESC LIMIT 1";
inline constexpr const char* kStepAfter =
    "SELECT id, version, data FROM @.records WHERE id > $1::bigint ORDER BY id LIMIT 1";
inline constexpr const char* kStepBefore =
    "SELECT id, version, data FROM @.records WHERE id < $1::bigint ORDER BY id DESC LIMIT 1";
inline constexpr const char* kVersionOf = "SELECT version FROM @.records WHERE id = $1::bigint";

// Finds: columns k, seq, id, version, data. $1 key, $2 value, $3 seq.
#define ENGINE_PG_FIND_ \
  "SELECT e.k, e.seq, r.id, r.version, r.data FROM @.entries AS e JOIN @.records AS r" \
  " ON r.id = e.id WHERE e.key = $1::integer"
inline constexpr const char* kFindFirst = ENGINE_PG_FIND_ " ORDER BY e.k, e.seq LIMIT 1";
inline constexpr const char* kFindLast = ENGINE_PG_FIND_ " ORDER BY e.k DESC, e.seq DESC LIMIT 1";
inline constexpr const char* kFindAfter =
    ENGINE_PG_FIND_ " AND (e.k, e.seq) > ($2::bytea, $3::bigint) ORDER BY e.k, e.seq LIMIT 1";
inline constexpr const char* kFindBefore =
    ENGINE_PG_FIND_ " AND (e.k, e.seq) < ($2::bytea, $3::bigint) ORDER BY e.k DESC, e.seq DESC LIMIT 1";
#undef ENGINE_PG_FIND_

// Whole-file work. A backup reads every row in one snapshot.
inline constexpr const char* kAllRecords = "SELECT id, version, data FROM @.records ORDER BY id";
inline constexpr const char* kRecordsInOrder = "SELECT data FROM @.records ORDER BY id";
inline constexpr const char* kAllEntries = "SELECT key, k, seq, id FROM @.entries ORDER BY key, k, seq";
inline constexpr const char* kLastTicket = "SELECT last_value FROM @.tickets";
// The highest ticket the sequence gave or was set to give next but one.
inline constexpr const char* kTicketCounter =
    "SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END FROM @.tickets";
// The highest id or seq stored (the check against the sequence).
inline constexpr const char* kHighestStored =
    "SELECT greatest((SELECT coalesce(max(id), 0) FROM @.records), (SELECT coalesce(max(seq), 0) FROM @.entries))";
// The highest ticket or id the file has given (an export's counter).
inline constexpr const char* kHighestGiven =
    "SELECT greatest((SELECT last_value FROM @.tickets), (SELECT coalesce(max(id), 0) FROM @.records),"
    " (SELECT coalesce(max(seq), 0) FROM @.entries))";
// A restore replaces every record and entry in one transaction; the ticket
// sequence goes past every ticket the backup holds.
inline constexpr const char* kLockForRestore = "LOCK TABLE @.records, @.entries IN EXCLUSIVE MODE";
inline constexpr const char* kEmpty = "DELETE FROM @.entries; DELETE FROM @.records";
inline constexpr const char* kCopyRecord =
    "INSERT INTO @.records(id, version, data) VALUES ($1::bigint, $2::bigint, $3::bytea)";
inline constexpr const char* kCopyEntry =
    "INSERT INTO @.entries(key, k, seq, id) VALUES ($1::integer, $2::bytea, $3::bigint, $4::bigint)";
// The ticket sequence never goes back: a restore or a replacement raises it
// past every ticket and id of the copy ($1) and keeps what it had given.
inline constexpr const char* kRaiseTickets =
    "SELECT pg_catalog.setval('@.tickets'::pg_catalog.regclass, greatest($1::bigint,"
    " (SELECT coalesce(pg_catalog.max(id), 0) FROM @.records), (SELECT coalesce(pg_catalog.max(seq), 0) FROM @.entries),"
    " (SELECT last_value FROM @.tickets), 1))";

// Record locks (server_locks.h): session advisory locks of two int4 keys,
// the table's oid (records or entries, $1 and $2 of kOids) and a record's
// position or a key value's hash.
inline constexpr const char* kOids =
    "SELECT pg_catalog.to_regclass($1::text)::oid::bigint, pg_catalog.to_regclass($2::text)::oid::bigint";
inline constexpr const char* kTryLock = "SELECT pg_catalog.pg_try_advisory_lock($1::integer, $2::integer)";
inline constexpr const char* kUnlock = "SELECT pg_catalog.pg_advisory_unlock($1::integer, $2::integer)";
// The sessions that have the file open (the shared lock on position 0,
// kMarkOpen) or hold record locks of it, as far as the role may see them;
// the session's application_name tells the engine's own (session_name.h).
// The server keeps no time per lock: a lock's is when its session's
// transaction began, else when the session did. A transaction's locks are
// told by the shared lock beside them under the one-number key (objsubid 1,
// LockedChange).
inline constexpr const char* kHolders =
    "SELECT l.pid::bigint, coalesce(a.usename::text, ''), coalesce(pg_catalog.host(a.client_addr), 'local'),"
    " coalesce(a.application_name, ''), coalesce(extract(epoch FROM a.backend_start)::bigint, 0),"
    " l.objid::bigint, coalesce(extract(epoch FROM coalesce(a.xact_start, a.backend_start))::bigint, 0),"
    " pg_catalog.bool_and(l.objsubid = 2 AND l.mode = 'ShareLock'), pg_catalog.bool_or(l.objsubid = 1)"
    " FROM pg_catalog.pg_locks l LEFT JOIN pg_catalog.pg_stat_activity a ON a.pid = l.pid"
    " WHERE l.locktype = 'advisory' AND l.classid = $1::bigint::oid AND l.objsubid IN (1, 2) AND l.granted"
    " AND l.database = (SELECT d.oid FROM pg_catalog.pg_database d WHERE d.datname = pg_catalog.current_database())"
    " AND l.pid <> pg_catalog.pg_backend_pid()"
    " GROUP BY l.pid, a.usename, a.client_addr, a.application_name, a.backend_start, a.xact_start, l.objid"
    " ORDER BY l.pid, l.objid";

// A rescue of a damaged server file (recman recover LINK NEW): every record
// row the server still gives, in order of id, a batch at a time through a
// cursor of one read-only snapshot; no key entry is read or needed.
inline constexpr const char* kSalvageCursor =
    "DECLARE salvage BINARY NO SCROLL CURSOR FOR SELECT id, data FROM @.records ORDER BY id";
inline constexpr const char* kSalvageFetch = "FETCH 1000 FROM salvage";

// A transaction: a client's, a bulk load's, or a whole-file step's.
inline constexpr const char* kBegin = "BEGIN";
inline constexpr const char* kCommit = "COMMIT";
inline constexpr const char* kRollback = "ROLLBACK";
// What a COMMIT of a transaction that a failed statement aborted answers
// (PQcmdStatus): the server rolled it back instead.
inline constexpr const char* kCommitted = "COMMIT";

inline constexpr const char* kBeginSnapshot = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
inline constexpr const char* kCountRecords = "SELECT count(*) FROM @.records";
inline constexpr const char* kFileBytes =
    "SELECT coalesce(pg_catalog.sum(pg_catalog.pg_total_relation_size(c.oid)), 0)::bigint"
    " FROM pg_catalog.pg_class AS c"
    " JOIN pg_catalog.pg_namespace AS n ON n.oid = c.relnamespace WHERE n.nspname = $1::text AND c.relkind IN ('r', 'S')";
inline constexpr const char* kCountBadLength = "SELECT count(*) FROM @.records WHERE length(data) <> $1::integer";
// $1 key: each record with its entry in that key, if any, for the check
// against the sort key computed from the record.
inline constexpr const char* kRecordsWithEntry =
    "SELECT r.data, e.k FROM @.records AS r LEFT JOIN @.entries AS e ON e.id = r.id AND e.key = $1::integer";
inline constexpr const char* kCountEntries = "SELECT count(*) FROM @.entries WHERE key = $1::integer";
inline constexpr const char* kCountStrayEntries =
    "SELECT count(*) FROM @.entries AS e WHERE NOT EXISTS (SELECT 1 FROM @.records AS r WHERE r.id = e.id)"
    " OR e.key NOT IN (SELECT number FROM @.keys)";
// $1 key, $2 1 when it allows duplicates
inline constexpr const char* kCountBadSeq =
    "SELECT count(*) FROM @.entries WHERE key = $1::integer"
    " AND (CASE WHEN $2::integer <> 0 THEN seq < 1 ELSE seq <> 0 END)";

}  // namespace engine::pg_sql

#endif  // ENGINE_SRC_PG_SQL_H_
