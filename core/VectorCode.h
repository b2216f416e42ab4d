#pragma once

// The scans of a page run 16-byte vector code (SSE2). While the upper halves
// of a thread's wide vector registers are marked in use (AVX state left
// "dirty"), the processor runs such code at a fraction of its speed. A new
// thread can start with the mark set, and the C library's string functions
// chosen for processors with AVX-512 leave it as it is, so a worker can keep
// it for good: its scan took two to four times as long. The scans clear it
// first; the instruction costs next to nothing.

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

namespace vectorstate
{

__attribute__((target("avx"))) inline void clearUpperHalvesWithAvx()
{
    _mm256_zeroupper();
}

inline void clearUpperHalves()
{
    static const bool hasAvx = __builtin_cpu_supports("avx");
    if (hasAvx)
        clearUpperHalvesWithAvx();
}

} // namespace vectorstate

#else

namespace vectorstate
{

// Elsewhere the scans leave the state as they find it.
inline void clearUpperHalves() {}

} // namespace vectorstate

#endif
