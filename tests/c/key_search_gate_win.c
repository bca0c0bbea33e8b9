/* No gate: a program's own function does not come before a DLL's import on Windows. */
#include "c_checks.h"

int close_key_search_gate(void) { return 0; }

void open_key_search_gate_after(unsigned milliseconds) { (void)milliseconds; }
