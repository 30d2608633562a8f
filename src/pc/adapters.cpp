#include "pc/adapters.h"

namespace pc {

std::unique_ptr<Adapter> make_adapter(AdapterKind kind) {
  switch (kind) {
    default:
      return nullptr;
  }
}

}  // namespace pc
