// ZEL_HOT marks the hot loops of the effects: with GCC on x86-64 each is compiled for AVX-512
// (x86-64-v4), AVX2 and the baseline, and the best one the processor supports is chosen when the
// program starts. Define ZEL_NO_CLONES to compile them once, for the flags of the build.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(ZEL_NO_CLONES)
#define ZEL_HOT __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ZEL_HOT
#endif
