// CUSTMENU: the customer-management demonstration program.
#include "lifecycle.h"

int main() { custmenu::MainProcedure(); }
