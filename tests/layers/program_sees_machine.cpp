// Allowed first, so a broken include root fails on them instead.
#include "pc/calls.h"
#include "store/store.h"

#include "pc/machine.h"
