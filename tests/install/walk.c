/* Counts the records of a data file in the order of key 0, through the
** installed library and headers alone: reclink.h for the call and
** engine/client_api.h, installed beside it, for the codes.
** Usage: walk FILE; prints "N records". */
#include <stdio.h>
#include <string.h>

#include "reclink/engine/client_api.h"
#include "reclink/reclink.h"

enum { kRecordMax = 4096 };

static uint16_t call(uint16_t operation, char* position_block, char* record, uint32_t* length,
                     char* key_buffer, int16_t key_number) {
  uint16_t status = 0xFFFF;
  _BTRV(&operation, &status, position_block, record, length, key_buffer, &key_number);
  return status;
}

int main(int argc, char** argv) {
  if (argc != 2 || strlen(argv[1]) >= 255) {
    fprintf(stderr, "usage: walk FILE\n");
    return 2;
  }
  char position_block[128], record[kRecordMax], key_buffer[255];
  memset(key_buffer, ' ', sizeof key_buffer);
  memcpy(key_buffer, argv[1], strlen(argv[1]));
  uint32_t length = 0;
  uint16_t status = call(ENGINE_OP_OPEN, position_block, record, &length, key_buffer, ENGINE_OPEN_READ_ONLY);
  if (status != ENGINE_STATUS_SUCCESS) {
    printf("Open failed: status %u\n", (unsigned)status);
    return 1;
  }
  unsigned long count = 0;
  uint16_t operation = ENGINE_OP_GET_FIRST;
  for (;;) {
    length = sizeof record;
    status = call(operation, position_block, record, &length, key_buffer, 0);
    if (status != ENGINE_STATUS_SUCCESS) break;
    ++count;
    operation = ENGINE_OP_GET_NEXT;
  }
  if (status != ENGINE_STATUS_END_OF_FILE) {
    printf("read %lu failed: status %u\n", count + 1, (unsigned)status);
    return 1;
  }
  length = 0;
  call(ENGINE_OP_CLOSE, position_block, record, &length, key_buffer, 0);
  printf("%lu records\n", count);
  return 0;
}
