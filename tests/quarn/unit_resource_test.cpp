// Resources without a window: input streams and the clocks.
#include <gtest/gtest.h>

#include "support.h"

namespace {

TEST(InputStreamTest, ReadsNeverPastTheEnd) {
  // A five-byte stream from memory, named "five".
  InputStream stream = InputStream::FromBytes("five", {1, 2, 3, 4, 5});
  ASSERT_TRUE(stream.IsOpen());
  unsigned char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 3), 3u);
  EXPECT_EQ(stream.Tell(), 3);
  // Only 2 of the 5 bytes remain after reading 3, so Read returns the count it actually read.
  EXPECT_EQ(stream.Read(buffer, 8), 2u);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(stream.Read(buffer, 8), 0u);
  // Seeking to the end is allowed, but beyond it or before 0 is refused and leaves the position
  // where it was.
  EXPECT_TRUE(stream.Seek(5));
  EXPECT_FALSE(stream.Seek(6));
  EXPECT_FALSE(stream.Seek(-1));
  EXPECT_EQ(stream.Tell(), 5);
  EXPECT_TRUE(stream.Seek(0));
  EXPECT_EQ(stream.Read(buffer, 1), 1u);
  EXPECT_EQ(buffer[0], 1);
}

TEST(InputStreamTest, MissingFileIsNotOpenAndDirectoryIsNotAFile) {
  EXPECT_FALSE(InputStream("/nonexistent/quarn/file.png").IsOpen());
  // "/" exists but is a directory, so the stream does not open.
  EXPECT_FALSE(InputStream("/").IsOpen());
}

TEST(Clocks, NeverDecreaseAndAgree) {
  int64_t last_micro = system()->GetTimeMicro();
  int last_milli = system()->GetTime();
  for (int i = 0; i < 200000; ++i) {
    int64_t micro = system()->GetTimeMicro();
    int milli = system()->GetTime();
    ASSERT_GE(micro, last_micro);
    ASSERT_GE(milli, last_milli);
    // The millisecond reading never runs ahead of a microsecond reading taken after it, divided by
    // 1000.
    ASSERT_LE(milli, system()->GetTimeMicro() / 1000);  // the millisecond clock is the same clock
    last_micro = micro;
    last_milli = milli;
  }
}

}  // namespace
