// Telling the machine's run record what happened: a few port writes, which
// a PC without the record ignores.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "pc/calls.h"

namespace platform {

// `event` from pc::recorded, with at most pc::RECORD_WORDS_MAX words.
void record(uint8_t event, const uint16_t* words, size_t count);
inline void record(uint8_t event, std::initializer_list<uint16_t> words = {}) {
  record(event, words.begin(), words.size());
}

}  // namespace platform
