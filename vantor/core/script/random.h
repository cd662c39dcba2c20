// The scripts' random numbers: one lagged Fibonacci generator (lags 9689 and 5502, doubles in [0, 1))
// for the whole process, seeded from the clock before main and surviving script reloads.
#pragma once

#include <array>
#include <cstdint>

class LaggedFibonacci9689 {
 public:
  static constexpr unsigned kLongLag = 9689;
  static constexpr unsigned kShortLag = 5502;

  // Seeds through the minimal-standard linear congruential generator started at seed mod 2^31-1.
  // A seed whose remainder is 0 would make every value 0; such seeds are refused (see IsUsableSeed).
  explicit LaggedFibonacci9689(int32_t seed);

  static bool IsUsableSeed(int32_t seed) { return seed % 2147483647 != 0; }

  double Next();  // the next value, in [0, 1)

 private:
  void Refill();

  std::array<double, kLongLag> x_;
  unsigned i_;
};

// The process-wide generator behind math.random.
LaggedFibonacci9689& ScriptRandomGenerator();

// The seed the generator got before main (the time in seconds), so a session's recording can name it.
int32_t ScriptRandomStartSeed();
