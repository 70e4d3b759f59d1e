/* Connects to a PostgreSQL server with the libpq this tree links (on Windows:
 * the one built into the engine DLLs, statically) and prints how the session
 * is protected: "tls PROTOCOL CIPHER BITS" as the client saw it, then the
 * server's own view from pg_stat_ssl and the kind of password verifier the
 * login was checked against; or "plain".
 * Usage: pq_tls_probe CONNINFO   exit 0 connected, 1 refused (message on stderr)
 */
#include <libpq-fe.h>
#include <stdio.h>
#include <string.h>

static const char* Attribute(PGconn* connection, const char* name) {
  const char* value = PQsslAttribute(connection, name);
  return value != NULL ? value : "?";
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: pq_tls_probe CONNINFO\n");
    return 2;
  }
  PGconn* connection = PQconnectdb(argv[1]);
  if (PQstatus(connection) != CONNECTION_OK) {
    fprintf(stderr, "refused: %s", PQerrorMessage(connection));
    PQfinish(connection);
    return 1;
  }
  if (PQsslInUse(connection)) {
    printf("tls %s %s %s\n", Attribute(connection, "protocol"), Attribute(connection, "cipher"),
           Attribute(connection, "key_bits"));
  } else {
    printf("plain\n");
  }
  /* The login's password check: the role's stored verifier (SCRAM or MD5). */
  PGresult* result = PQexec(connection,
                            "SELECT s.ssl, coalesce(s.version, ''), coalesce(s.cipher, ''), "
                            "split_part(r.rolpassword, '$', 1) FROM pg_stat_ssl s, pg_authid r "
                            "WHERE s.pid = pg_backend_pid() AND r.rolname = current_user");
  int status = 0;
  if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1) {
    printf("server %s %s %s %s\n", PQgetvalue(result, 0, 0), PQgetvalue(result, 0, 1), PQgetvalue(result, 0, 2),
           PQgetvalue(result, 0, 3));
  } else {
    fprintf(stderr, "query failed: %s", PQerrorMessage(connection));
    status = 1;
  }
  PQclear(result);
  PQfinish(connection);
  return status;
}
