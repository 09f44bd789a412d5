// The gate has signals: this file gives its header to moc.
#include "test_gate.h"
