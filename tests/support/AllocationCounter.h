#pragma once
// Counts C++ heap allocations while asked to: a test program that uses these replaces
// the global operator new (in AllocationCounter.cpp) with one that counts.
namespace testsupport {

/// Starts counting from zero.
void startCountingAllocations();
/// Stops counting and returns how many allocations were made since the start.
long stopCountingAllocations();

} // namespace testsupport
