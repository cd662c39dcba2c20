// Without a display, start-up and window creation report failure with a log line instead of crashing.
#include <gtest/gtest.h>

#include "support.h"

TEST(NoDisplay, InitAndCreateFailCleanly) {
  ASSERT_EQ(std::getenv("DISPLAY"), nullptr) << "run this test without DISPLAY";
  LogCapture log;
  EXPECT_FALSE(system()->Init());
  EXPECT_FALSE(window()->Create(640, 480, false, QuarnWindowSettings()));
  EXPECT_FALSE(window()->IsCreated());
  EXPECT_NE(log.Text().find("cannot start the video system"), std::string::npos) << log.Text();
  system()->Think();  // the pass step without a window does nothing harmful
  EXPECT_FALSE(window()->IsCreated());
}
