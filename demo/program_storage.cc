#include "program_storage.h"

#include "engine/client_api.h"

namespace custmenu {

// The storage mirrors the program's own items; they must say what the engine
// means by them.
namespace {
constexpr ProgramStorage kDeclared = InitialStorage();
}  // namespace
static_assert(kDeclared.OpOpen == ENGINE_OP_OPEN);
static_assert(kDeclared.OpClose == ENGINE_OP_CLOSE);
static_assert(kDeclared.OpInsert == ENGINE_OP_INSERT);
static_assert(kDeclared.OpUpdate == ENGINE_OP_UPDATE);
static_assert(kDeclared.OpDelete == ENGINE_OP_DELETE);
static_assert(kDeclared.OpGetEqual == ENGINE_OP_GET_EQUAL);
static_assert(kDeclared.OpGetNext == ENGINE_OP_GET_NEXT);
static_assert(kDeclared.OpGetPrevious == ENGINE_OP_GET_PREVIOUS);
static_assert(kDeclared.OpGetGreaterOrEqual == ENGINE_OP_GET_GREATER_OR_EQUAL);
static_assert(kDeclared.OpGetFirst == ENGINE_OP_GET_FIRST);
static_assert(kDeclared.OpGetLast == ENGINE_OP_GET_LAST);
static_assert(kDeclared.OpStop == ENGINE_OP_STOP);
static_assert(kDeclared.OpenMode == ENGINE_OPEN_NORMAL);
static_assert(kKeyBufferSize == ENGINE_KEY_BUFFER_SIZE);
static_assert(kPositionBlockSize == ENGINE_POSITION_BLOCK_SIZE);
static_assert(sizeof kDeclared.KeyBuffer == kKeyBufferSize);
static_assert(sizeof kDeclared.PositionBlock == kPositionBlockSize);

// The field slots tile the record: no gap, no overlap, nothing after the last.
static_assert([] {
  std::size_t end = 0;
  for (const FieldSlot& slot : kFieldSlots) {
    if (slot.offset != end) return false;
    end += slot.width;
  }
  return end == kRecordLength;
}());

constinit ProgramStorage storage = InitialStorage();

}  // namespace custmenu
