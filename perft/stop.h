// A request to end the running count early (the UCI front end's stop), seen by
// the walk at its nodes of depth 3 or more: seldom enough to cost nothing, often
// enough to end within a moment.
#pragma once

#include <atomic>

inline std::atomic<bool> countStopRequested{false};
