// A count's own stop (the UCI front end's stop, perft-compare's when the engine
// fails): set from any thread, seen by the walk at its nodes of depth 3 or
// more, seldom enough to cost nothing, often enough to end within a moment.
#pragma once

#include <atomic>

namespace perft {

class CountStop {
 public:
  void stop() { requested.store(true, std::memory_order_relaxed); }
  bool stopped() const { return requested.load(std::memory_order_relaxed); }
  const std::atomic<bool> *flag() const { return &requested; }

 private:
  std::atomic<bool> requested{false};
};

// What a count state reads when its count was given no stop.
inline const std::atomic<bool> NEVER_STOPPED{false};

}  // namespace perft
