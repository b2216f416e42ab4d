#pragma once

#include <cstdint>

// The memory the program's own process holds, as the system counts it. Free
// of Qt, so that each system's branch compiles on its own.
namespace ProcessMemory
{

// Bytes of the process resident in memory now, and at most so far; -1 where
// the system does not say.
std::int64_t residentBytes();
std::int64_t peakResidentBytes();

} // namespace ProcessMemory
