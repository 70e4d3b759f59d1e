// Imports _BTRV by name from the interface library, as the demonstration
// program does, and prints a marker once its own code runs. Placed beside the
// library without the engine's client library, it must not get that far.
#include <stdio.h>

#include "reclink/reclink.h"

int main() {
  puts("probe: own code running");
  // Taking the export's address keeps the import in the table.
  auto* volatile entry = &_BTRV;
  (void)entry;
  return 0;
}
