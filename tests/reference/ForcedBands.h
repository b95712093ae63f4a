// Test helper: splits every effect into a given number of bands whatever the picture's size, for
// the life of the guard, so that small test pictures take the threaded paths too.
#pragma once

#include "Parallel.h"

namespace zel::test {

class ForcedBands {
 public:
  explicit ForcedBands(int threads) : saved_(GetThreadingOptions()) {
    SetThreadingOptions(ThreadingOptions{threads, 0});
  }
  ~ForcedBands() { SetThreadingOptions(saved_); }
  ForcedBands(const ForcedBands&) = delete;
  ForcedBands& operator=(const ForcedBands&) = delete;

 private:
  ThreadingOptions saved_;
};

}  // namespace zel::test
