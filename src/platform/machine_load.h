#pragma once

namespace korvandi {

// The most MachineLoad() answers. A machine loaded more than four times over
// would grow the limits that follow the load past what a test run allows; such
// a load slows the work down, and a limit four times its own still tells a
// slow process from a hung one.
inline constexpr double kMostMachineLoad = 4;

// How many times over the machine's cores are wanted, at least 1 and at most
// kMostMachineLoad: read once, from the load of the last minute or the tasks
// that run right now, whichever is more (the minute's average follows a load
// that just began only slowly). Limits on real-time waits that only a hang
// should pass grow by it.
double MachineLoad();

} // namespace korvandi
