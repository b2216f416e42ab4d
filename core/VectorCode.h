#pragma once

// The scans' vector code, in one place: 16 bytes at a time (SSE2), and 32
// (AVX2) where the processor has it; whether the build has it, whether it
// runs, and the state it needs.

#include <QtGlobal>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ALBUM_VECTOR_CODE 1
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif
// Where the AVX state is ours to clear: GCC and Clang on x86.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define ALBUM_AVX_STATE 1
#endif

// Where the build can add 32-byte code (AVX2, with the bit count of the
// processors that have it) beside it, chosen as the program runs: GCC and
// Clang on x86-64.
#if defined(ALBUM_VECTOR_CODE) && (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <immintrin.h>
#define ALBUM_WIDE_VECTOR_CODE 1
#endif

namespace vectorcode
{

// Off only for the tests, which run the scans once more with the
// environment variable ALBUM_TEST_SCALAR_SCANS set, so that the plain code
// beside each vector loop stays tested.
inline bool enabled()
{
    static const bool on = qEnvironmentVariableIsEmpty("ALBUM_TEST_SCALAR_SCANS");
    return on;
}

#ifdef ALBUM_WIDE_VECTOR_CODE
// Whether the 32-byte code runs: where the processor has it and the vector
// code is on. The tests turn it off alone with ALBUM_TEST_NARROW_SCANS set,
// so that the 16-byte code stays tested on processors that have it.
inline bool wideEnabled()
{
    static const bool on = enabled() && qEnvironmentVariableIsEmpty("ALBUM_TEST_NARROW_SCANS") &&
                           __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return on;
}
#endif

#ifdef ALBUM_VECTOR_CODE
// The lowest set bit of a non-zero mask.
inline int lowestSetBit(unsigned mask)
{
#if defined(_MSC_VER)
    unsigned long index;
    _BitScanForward(&index, mask);
    return int(index);
#else
    return __builtin_ctz(mask);
#endif
}
#endif

// The lowest set bit of a non-zero mask of 64, in the vector code and the
// plain code alike.
inline int lowestSetBit64(quint64 mask)
{
#if defined(_MSC_VER) && !defined(__clang__)
    // Qt 6 builds with MSVC for 64-bit targets alone, which have it.
    unsigned long index;
    _BitScanForward64(&index, mask);
    return int(index);
#else
    return __builtin_ctzll(mask);
#endif
}

// Code written once for every width of vector code: inlined into each
// width's own function, where that width's instructions are allowed.
#if defined(__GNUC__) || defined(__clang__)
#define ALBUM_INLINED_INTO_EACH_WIDTH __attribute__((always_inline)) inline
#else
#define ALBUM_INLINED_INTO_EACH_WIDTH inline
#endif

// The set bits of a mask of 64, counted in place: the processors the build
// targets need not have an instruction for it.
inline int bitCount64(quint64 mask)
{
    mask = mask - ((mask >> 1) & 0x5555555555555555u);
    mask = (mask & 0x3333333333333333u) + ((mask >> 2) & 0x3333333333333333u);
    mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return int((mask * 0x0101010101010101u) >> 56);
}

// While the upper halves of a thread's wide vector registers are marked in
// use (AVX state left "dirty"), the processor runs 16-byte vector code at a
// fraction of its speed. A new thread can start with the mark set, and the C
// library's string functions chosen for processors with AVX-512 leave it as
// it is, so a worker could keep it for good: its scan took two to four times
// as long. Nothing the scans run sets it again, so it is cleared once per
// thread, before the thread's first scan.
#ifdef ALBUM_AVX_STATE

__attribute__((target("avx"))) inline void clearUpperHalvesWithAvx()
{
    _mm256_zeroupper();
}

inline void prepareThread()
{
    static const bool hasAvx = __builtin_cpu_supports("avx");
    thread_local bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    if (hasAvx)
        clearUpperHalvesWithAvx();
}

#else

// Elsewhere the scans leave the state as they find it.
inline void prepareThread() {}

#endif

} // namespace vectorcode
