// The fixture's Gate has signals: this file gives its header to moc.
#include "approval_fixture.h"
