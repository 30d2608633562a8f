/*
 * Keeps one of two times, chosen at construction: a counter that moves only through charge and
 * pause_ms, or the host's steady clock, where pauses really sleep.
 */
#include "pc/clock.h"

#include <thread>

namespace pc {

namespace {
constexpr uint32_t IDLE_POLLS_BEFORE_SLEEP = 20;
constexpr uint64_t TICKS_PER_DAY = 0x1800B0;

void thread_sleep(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
}  // namespace

Clock::Clock(bool machine_time, HostSleep sleep)
    : machine_time_(machine_time),
      sleep_(sleep ? sleep : thread_sleep),
      start_(std::chrono::steady_clock::now()) {}

uint64_t Clock::now_us() const {
  if (machine_time_) return machine_us_;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - start_)
                                   .count());
}

void Clock::charge(uint64_t us) {
  if (machine_time_) machine_us_ += us;
}

void Clock::pause_ms(uint32_t ms) {
  if (machine_time_)
    machine_us_ += uint64_t(ms) * 1000;
  else
    sleep_(ms);
}

// Multiplies before dividing to keep the fraction: 1000000 microseconds give 18 ticks. The
// remainder wraps the count at midnight.
uint32_t Clock::ticks() const {
  // The PIT's 1193182 Hz divided by 65536.
  return static_cast<uint32_t>((now_us() * 1193182 / 65536 / 1000000) % TICKS_PER_DAY);
}

void Clock::idle_poll() {
  if (machine_time_) return;
  // The twentieth idle poll without a busy_poll between sleeps 1 ms, sparing the host's processor.
  if (++idle_polls_ >= IDLE_POLLS_BEFORE_SLEEP) {
    idle_polls_ = 0;
    sleep_(1);
  }
}

}  // namespace pc
