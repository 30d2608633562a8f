/*
 * Turns an AdapterKind into a newly made adapter that the caller owns.
 */
#include "pc/adapters.h"

#include "pc/cga.h"
#include "pc/ega.h"
#include "pc/hercules.h"
#include "pc/mda.h"
#include "pc/vga.h"

namespace pc {

std::unique_ptr<Adapter> make_adapter(AdapterKind kind) {
  switch (kind) {
    case AdapterKind::vga:
      return std::make_unique<Vga>();
    case AdapterKind::ega:
      return make_ega();
    case AdapterKind::cga:
      return make_cga();
    case AdapterKind::hercules:
      return std::make_unique<Hercules>();
    case AdapterKind::mda:
      return std::make_unique<Mda>();
    // Leaves the switch for the nullptr below; without a default, compilers can warn of an
    // unhandled kind.
    case AdapterKind::none:
      break;
  }
  return nullptr;
}

}  // namespace pc
