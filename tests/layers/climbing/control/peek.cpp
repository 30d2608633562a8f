#include "control/startup.h"
#include "pc/calls.h"

#include "../pc/machine.h"
