// The scripts' lagged Fibonacci generator against values worked out by hand from its definition
// (an independent computation of the seeding generator, the lags and the refill).
#include "vantor/core/script/random.h"

#include <gtest/gtest.h>

TEST(LaggedFibonacci, MatchesTheReferenceSequenceOfSeed12345) {
  LaggedFibonacci9689 g(12345);
  EXPECT_DOUBLE_EQ(g.Next(), 0.7505728511610746);
  EXPECT_DOUBLE_EQ(g.Next(), 0.8779192421379678);
  EXPECT_DOUBLE_EQ(g.Next(), 0.18871139426595662);
  for (int i = 3; i < 9688; ++i) g.Next();
  EXPECT_DOUBLE_EQ(g.Next(), 0.37999116944148303);  // the last value of the first fill
  EXPECT_DOUBLE_EQ(g.Next(), 0.80441651195699);     // the first after the refill
  for (int i = 9690; i < 19999; ++i) g.Next();
  EXPECT_DOUBLE_EQ(g.Next(), 0.2464789247573158);   // after a second refill
}

TEST(LaggedFibonacci, SameSeedSameSequenceAndValuesInRange) {
  LaggedFibonacci9689 a(1), b(1);
  EXPECT_DOUBLE_EQ(a.Next(), 0.9794046631822406);
  b.Next();
  for (int i = 0; i < 30000; ++i) {
    double x = a.Next();
    ASSERT_EQ(x, b.Next());
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
  }
}

TEST(LaggedFibonacci, NegativeSeedsStayInRange) {
  LaggedFibonacci9689 g(-5);
  for (int i = 0; i < 20000; ++i) {
    double x = g.Next();
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
  }
  EXPECT_FALSE(LaggedFibonacci9689::IsUsableSeed(0));
  EXPECT_TRUE(LaggedFibonacci9689::IsUsableSeed(-5));
}
