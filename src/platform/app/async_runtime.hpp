#pragma once
#include <functional>

namespace qv::app {

// The shell's async worker pool. A task starts at once on an idle worker, or on a new one when
// every worker is busy: tasks are never queued behind one another and there is no limit on how
// many run side by side. Idle workers stay for the next task.
void spawn(std::function<void()> task);

}  // namespace qv::app
