// What happened in a run, as the program reported it through the record's
// ports and as DOS saw it: what the host explains a run's end from.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/calls.h"
#include "pc/ports.h"

namespace pc {

class RunRecord : public PortDevice {
 public:
  struct Image {
    uint16_t width = 0, height = 0;
    bool read = false, shown = false;
  };
  // One End or Esc: what was asked for and how it went.
  struct Save {
    uint8_t outcome = 0;                         // the recorded:: event that settled it
    int32_t x0 = -1, y0 = -1, x1 = -1, y1 = -1;  // picture coordinates; -1: none
    uint16_t width = 0, height = 0;              // SAVE_TOO_SMALL
    int16_t writer_result = 0;                   // SAVE_RESULT
  };
  struct MemoryRefusal {
    uint16_t what = 0;  // memfor::
    uint32_t bytes = 0;
  };
  struct ReadStop {
    uint16_t why = 0;  // readstop::
    uint32_t offset = 0;
  };
  // A DOS call that failed or stored less than asked, and the host's errno.
  struct DosFailure {
    uint16_t code = 0;  // doserr::, 0 for a short count
    int host_errno = 0;
    bool placing = false;  // as a closed file was put in place of its destination
  };

  void claim(Ports& ports) { ports.claim(RECORD_EVENT, RECORD_LAST_PORT, this); }
  uint8_t port_in(uint16_t) override { return 0xFF; }
  void port_out(uint16_t port, uint8_t value) override;
  void dos_failed(DosFailure failure) {
    dos_failure = failure;
    ++dos_failures;
  }

  std::vector<Image> images;
  std::vector<Save> saves;
  std::optional<MemoryRefusal> memory_refused;
  std::optional<int16_t> source_refused;  // the reader's result
  std::optional<ReadStop> read_stop;
  bool graphics_refused = false;
  std::optional<DosFailure> dos_failure;  // the latest
  uint64_t dos_failures = 0;

 private:
  void event(uint8_t number);
  uint8_t bytes_[RECORD_WORDS_MAX * 2] = {};
  size_t count_ = 0;
};

}  // namespace pc
