// The adapters a machine can have, built from plain settings.
#pragma once
#include <memory>

#include "pc/adapter.h"
#include "pc/machine.h"

namespace pc {

// nullptr for AdapterKind::none.
std::unique_ptr<Adapter> make_adapter(AdapterKind kind);

}  // namespace pc
