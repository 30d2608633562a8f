/*
 * Sends each word low byte first, and the event code last, once its arguments are out.
 */
#include "platform/record.h"

namespace platform {

void record(uint8_t event, const uint16_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint16_t w = words[i];
    pc::outp(pc::RECORD_ARGUMENT, static_cast<uint8_t>(w & 0xFF));
    pc::outp(pc::RECORD_ARGUMENT, static_cast<uint8_t>(w >> 8));
  }
  pc::outp(pc::RECORD_EVENT, event);
}

}  // namespace platform
