#include "pc/machine.h"

#include "control/startup.h"
