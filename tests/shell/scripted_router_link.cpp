#include "scripted_router_link.h"
