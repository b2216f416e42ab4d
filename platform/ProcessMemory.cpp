#include "ProcessMemory.h"

#if defined(_WIN32)
#include <windows.h>
// windows.h first: psapi.h builds on its types.
#include <psapi.h>
#elif defined(__linux__)
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace ProcessMemory
{

#if defined(_WIN32)
namespace
{
// The working set of the process now, or its largest so far.
std::int64_t workingSet(bool peak)
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return std::int64_t(peak ? counters.PeakWorkingSetSize : counters.WorkingSetSize);
}
} // namespace
#endif

std::int64_t residentBytes()
{
#if defined(_WIN32)
    return workingSet(false);
#elif defined(__linux__)
    // The second field of statm: resident pages.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    long long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%lld %lld", &size, &resident) == 2;
    std::fclose(statm);
    return read ? std::int64_t(resident) * sysconf(_SC_PAGESIZE) : -1;
#else
    return -1;
#endif
}

std::int64_t peakResidentBytes()
{
#if defined(_WIN32)
    return workingSet(true);
#elif defined(__linux__)
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    return std::int64_t(usage.ru_maxrss) * 1024; // counted in KiB
#else
    return -1;
#endif
}

} // namespace ProcessMemory
