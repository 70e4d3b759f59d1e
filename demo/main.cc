// CUSTMENU: the customer-management demonstration program.
#include "demo/lifecycle.h"

int main() { custmenu::MainProcedure(); }
