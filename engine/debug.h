#pragma once
// Loud in debug, soft in release: misuse by game code stops a debug build with a
// message that says what to fix; release builds carry on. Never used on file data.
#include <cstdio>
#include <cstdlib>

#ifndef NDEBUG
#define SY_ASSERT(cond, msg)                                                    \
  do {                                                                          \
    if (!(cond)) {                                                              \
      std::fprintf(stderr, "%s:%d: %s (%s)\n", __FILE__, __LINE__, msg, #cond); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)
#else
#define SY_ASSERT(cond, msg) \
  do {                       \
  } while (0)
#endif
