#include "control/startup.h"

#include "host/script.h"
