/* Asks the record manager for its version through the interface library. */
#include <stdio.h>
#include <string.h>

#include "reclink/reclink.h"

int main(void) {
  uint16_t operation = 26, status; /* 26: Version, no open file needed */
  char position_block[128], version[5], key_buffer[255];
  uint32_t data_length = sizeof version;
  int16_t key_number = 0;
  RecLinkResult result = _BTRV(&operation, &status, position_block, version,
                               &data_length, key_buffer, &key_number);
  if (status != 0 || result != status) {
    printf("Version failed: status %u\n", (unsigned)status);
    return 1;
  }
  uint16_t major, minor; /* two 16-bit integers, then a letter */
  memcpy(&major, version, 2);
  memcpy(&minor, version + 2, 2);
  printf("record manager %u.%u%c\n", (unsigned)major, (unsigned)minor, version[4]);
  return 0;
}
