// Time as the program sees it: the host's real time when a person is at the
// machine, or machine time under an input script, where only pauses and a
// small cost per service call move it, so scripted runs are deterministic.
#pragma once
#include <chrono>
#include <cstdint>

namespace pc {

constexpr uint64_t SERVICE_COST_US = 100;  // one interrupt service call
constexpr uint64_t PORT_COST_US = 1;       // one port read

// How the host lets real time pass (a thread's sleep; in a web page, a
// return to the browser until a timer fires).
using HostSleep = void (*)(uint32_t ms);

class Clock {
 public:
  explicit Clock(bool machine_time, HostSleep sleep = nullptr);
  bool machine_time() const { return machine_time_; }
  uint64_t now_us() const;
  void charge(uint64_t us);  // machine time only
  void pause_ms(uint32_t ms);
  // BIOS time-of-day ticks, 18.2 a second.
  uint32_t ticks() const;
  // A poll that found nothing new; in real time the host sleeps now and then.
  void idle_poll();
  void busy_poll() { idle_polls_ = 0; }

 private:
  bool machine_time_;
  uint64_t machine_us_ = 0;
  uint32_t idle_polls_ = 0;
  HostSleep sleep_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace pc
