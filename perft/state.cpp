// The counting threads' states.
#include "perft/state.h"

namespace perft {

CountState &threadCountState() {
  // Made at the thread's first count, with stacks that grow to what its counts
  // need.
  thread_local CountState state;
  return state;
}

}  // namespace perft
