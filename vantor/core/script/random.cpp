// The lagged Fibonacci generator behind math.random.
#include "vantor/core/script/random.h"

#include <ctime>

namespace {
constexpr int64_t kMinStdModulus = 2147483647;  // 2^31 - 1
constexpr int64_t kMinStdMultiplier = 16807;
}  // namespace

LaggedFibonacci9689::LaggedFibonacci9689(int32_t seed) {
  // A negative seed leaves a negative remainder; moving it into [1, 2^31-2] keeps every value in [0, 1).
  int64_t y = seed % kMinStdModulus;
  if (y < 0) y += kMinStdModulus;
  if (y == 0) y = 1;  // unusable seeds are refused by callers; never run the generator on zero
  const double scale = 1.0 / 2147483646.0;
  for (unsigned j = 0; j < kLongLag; ++j) {
    y = kMinStdMultiplier * y % kMinStdModulus;
    x_[j] = static_cast<double>(y - 1) * scale;
  }
  i_ = kLongLag;
}

void LaggedFibonacci9689::Refill() {
  constexpr unsigned kDistance = kLongLag - kShortLag;  // 4187
  for (unsigned j = 0; j < kShortLag; ++j) {
    double sum = x_[j] + x_[j + kDistance];
    x_[j] = sum >= 1.0 ? sum - 1.0 : sum;
  }
  for (unsigned j = kShortLag; j < kLongLag; ++j) {
    double sum = x_[j] + x_[j - kShortLag];
    x_[j] = sum >= 1.0 ? sum - 1.0 : sum;
  }
  i_ = 0;
}

double LaggedFibonacci9689::Next() {
  if (i_ >= kLongLag) Refill();
  return x_[i_++];
}

int32_t ScriptRandomStartSeed() {
  static const int32_t seed = static_cast<int32_t>(std::time(nullptr));
  return seed;
}

LaggedFibonacci9689& ScriptRandomGenerator() {
  static LaggedFibonacci9689 generator(ScriptRandomStartSeed());
  return generator;
}

// Seeded before main, as the scripts' generator is part of the process, not of a script state.
static const bool seeded_at_start = (ScriptRandomGenerator(), true);
