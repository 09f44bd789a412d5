#include "gated_secure_store.h"
