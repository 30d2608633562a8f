/*
 * Collects a run's events from byte-wide port writes: argument bytes gather in a buffer until an
 * event number arrives, which is decoded against them and recorded in the public fields. Arguments
 * must therefore precede their event, each word low byte first. Later image and save events update
 * the newest entry of their list.
 */
#include "pc/run_record.h"

namespace pc {

void RunRecord::port_out(uint16_t port, uint8_t value) {
  if (port == RECORD_ARGUMENT) {
    if (count_ < sizeof bytes_) bytes_[count_++] = value;
  } else if (port == RECORD_EVENT) {
    event(value);
    // Cleared after unknown events too, so stale bytes never reach the next one.
    count_ = 0;
  }
}

void RunRecord::event(uint8_t number) {
  auto word = [this](size_t i) -> uint16_t {
    // A word whose high byte has not arrived reads as 0: with count_ = 3, word(0) is whole, but
    // word(1) needs index 3.
    return 2 * i + 1 < count_ ? static_cast<uint16_t>(bytes_[2 * i] | bytes_[2 * i + 1] << 8) : 0;
  };
  auto signed_word = [&](size_t i) { return static_cast<int16_t>(word(i)); };
  // FFFFh means no corner and becomes -1; other values stay unsigned, so 8000h is 32768.
  auto corner = [&](size_t i) { return word(i) == 0xFFFF ? -1 : int32_t(word(i)); };
  auto long_word = [&](size_t i) { return uint32_t(word(i)) | uint32_t(word(i + 1)) << 16; };
  switch (number) {
    case recorded::IMAGE_BEGUN:
      images.push_back({word(0), word(1)});
      break;
    case recorded::IMAGE_READ:
      if (!images.empty()) images.back().read = true;
      break;
    case recorded::IMAGE_SHOWN:
      if (!images.empty()) images.back().shown = true;
      break;
    case recorded::GRAPHICS_REFUSED:
      graphics_refused = true;
      break;
    case recorded::MEMORY_REFUSED:
      memory_refused = MemoryRefusal{word(0), long_word(1)};
      break;
    case recorded::SOURCE_REFUSED:
      source_refused = signed_word(0);
      break;
    case recorded::READ_STOPPED:
      read_stop = ReadStop{word(0), long_word(1)};
      break;
    case recorded::SAVE_ASKED:
      saves.push_back({number, corner(0), corner(1), corner(2), corner(3)});
      break;
    case recorded::SAVE_ABANDONED:
    case recorded::SAVE_NO_RECTANGLE:
      saves.push_back({number});
      break;
    case recorded::SAVE_TOO_SMALL:
    case recorded::SAVE_OUTSIDE:
    case recorded::SAVE_RESULT:
      // An outcome with no save on record still gets an entry, its corners left at -1.
      if (saves.empty()) saves.push_back({});
      saves.back().outcome = number;
      if (number == recorded::SAVE_TOO_SMALL) {
        saves.back().width = word(0);
        saves.back().height = word(1);
      }
      if (number == recorded::SAVE_RESULT) saves.back().writer_result = signed_word(0);
      break;
    default:
      break;  // an event this machine does not know: ignored, as by a real PC
  }
}

}  // namespace pc
