// The log's layout (SQLite's file format): a 32-byte header (magic, format
// version, page size, checkpoint sequence, two salts, two checksum words),
// then frames of a 24-byte header (page number, the file's size in pages
// after a commit or 0, the two salts, two checksum words) and one page. All
// numbers big-endian. The checksums run on from the header through every
// frame, over 32-bit words read in the byte order the magic's low bit names.
#include "local/log_frames.h"

#include <fstream>
#include <vector>

namespace engine {

namespace {

constexpr uint32_t kMagic = 0x377f0682;  // | 1: checksums over big-endian words
constexpr size_t kHeaderSize = 32;
constexpr size_t kFrameHeaderSize = 24;

uint32_t BigEndian(const unsigned char* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

uint32_t Word(const unsigned char* bytes, bool big_endian) {
  return big_endian ? BigEndian(bytes)
                    : uint32_t{bytes[3]} << 24 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[1]} << 8 | bytes[0];
}

// Runs the log's checksum on over `size` bytes (a multiple of 8).
void Sum(const unsigned char* bytes, size_t size, bool big_endian, uint32_t sum[2]) {
  for (size_t i = 0; i + 8 <= size; i += 8) {
    sum[0] += Word(bytes + i, big_endian) + sum[1];
    sum[1] += Word(bytes + i + 4, big_endian) + sum[0];
  }
}

bool ValidPageSize(uint32_t size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

}  // namespace

LogFrames ReadLogFrames(const std::string& path) {
  LogFrames log;
  std::ifstream in(path + "-wal", std::ios::binary);
  if (!in) return log;
  std::vector<unsigned char> header(kHeaderSize);
  if (!in.read(reinterpret_cast<char*>(header.data()), kHeaderSize)) return log;  // empty: no log
  log.present = true;
  const uint32_t magic = BigEndian(header.data());
  const bool big_endian = (magic & 1) != 0;
  const uint32_t page_size = BigEndian(header.data() + 8);
  uint32_t sum[2] = {0, 0};
  Sum(header.data(), 24, big_endian, sum);
  if ((magic & ~1u) != kMagic || !ValidPageSize(page_size) || sum[0] != BigEndian(header.data() + 24) ||
      sum[1] != BigEndian(header.data() + 28)) {
    log.header_checks = false;
    return log;
  }
  const uint32_t salt[2] = {BigEndian(header.data() + 16), BigEndian(header.data() + 20)};
  std::vector<unsigned char> frame(kFrameHeaderSize + page_size);
  bool chain = true;  // every frame so far checked
  uint32_t stored[2] = {0, 0};  // the previous frame's own checksum, as its header holds it
  while (in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()))) {
    ++log.frames;
    const bool ours = BigEndian(frame.data() + 8) == salt[0] && BigEndian(frame.data() + 12) == salt[1] &&
                      BigEndian(frame.data()) != 0;
    if (chain) {
      uint32_t next[2] = {sum[0], sum[1]};
      Sum(frame.data(), 8, big_endian, next);
      Sum(frame.data() + kFrameHeaderSize, page_size, big_endian, next);
      if (ours && next[0] == BigEndian(frame.data() + 16) && next[1] == BigEndian(frame.data() + 20)) {
        sum[0] = next[0];
        sum[1] = next[1];
        ++log.checking;
        if (BigEndian(frame.data() + 4) != 0) ++log.commits;
        continue;
      }
      // Where the chain ends: the log's normal end when no frame of this
      // log follows (an earlier log's frame, with other salts), else a break.
      chain = false;
      log.broken_at = log.frames;
      stored[0] = BigEndian(frame.data() + 16);
      stored[1] = BigEndian(frame.data() + 20);
      continue;
    }
    // A commit after the break that checks from its predecessor's own
    // checksum: a transaction that was committed and is not read. Frames
    // of this log after its normal end belong to transactions that never
    // committed (a rolled-back or killed writer's, written over from the
    // end), so none of them is such a commit.
    uint32_t next[2] = {stored[0], stored[1]};
    Sum(frame.data(), 8, big_endian, next);
    Sum(frame.data() + kFrameHeaderSize, page_size, big_endian, next);
    if (ours && BigEndian(frame.data() + 4) != 0 && next[0] == BigEndian(frame.data() + 16) &&
        next[1] == BigEndian(frame.data() + 20))
      ++log.whole_after;
    stored[0] = BigEndian(frame.data() + 16);
    stored[1] = BigEndian(frame.data() + 20);
  }
  if (log.whole_after == 0 && log.broken_at != 0) {
    // No commit of this log after it: a frame of an earlier log, a torn
    // frame of a writer that died, or frames of a transaction never
    // committed, all the log's normal end.
    log.broken_at = 0;
  }
  return log;
}

}  // namespace engine
