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

// Asks the allocator, where it can be asked, to keep the large blocks a page
// import takes (the page, its text) in its pools when they are freed, so
// that the next import takes them again without the system first handing
// out and clearing every page of them anew. Does nothing elsewhere.
void keepLargeBlocks();

} // namespace ProcessMemory
