// The application_name the engine gives its server sessions, so that
// `recman who` on a server file can tell which program, process and client
// holds a lock: "reclink/PID[w]/CLIENT/PROGRAM", PID the client's process id
// (`w`: a Windows process id, a program under wine), CLIENT the client
// identifier in hex without its trailing zero bytes, PROGRAM the program's
// name with every byte outside printable ASCII (and `%`, `/`) as %XX.
//
// The server keeps 63 bytes of it: the identifying part comes first, and the
// program's name is cut before a whole character (never inside one or inside
// an escape), so what the server keeps always reads back.
#ifndef ENGINE_SRC_SERVER_SESSION_NAME_H_
#define ENGINE_SRC_SERVER_SESSION_NAME_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

inline constexpr size_t kSessionNameLimit = 63;  // what the server keeps of application_name

struct SessionName {
  int64_t process_id = 0;
  bool windows_process = false;
  std::array<uint8_t, 16> client_id{};
  std::string program;
};

// At most kSessionNameLimit bytes, all printable ASCII.
std::string MakeSessionName(const SessionName& name);
// False when `text` is not a name MakeSessionName made (another program's
// session, or a link that names its own application).
bool ReadSessionName(std::string_view text, SessionName* name);

}  // namespace engine

#endif  // ENGINE_SRC_SERVER_SESSION_NAME_H_
