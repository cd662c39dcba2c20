// The log from many threads: every text reaches every sink whole, while sinks come and go; and the crash
// path never waits for ever on a thread stuck inside a sink.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "quarn/log.h"

namespace {

// Sinks are called under the log's lock: their vectors need no lock of their own while logging runs.
std::vector<std::string>& kept() {
  static std::vector<std::string> texts;
  return texts;
}
std::vector<std::string>& visiting() {
  static std::vector<std::string> texts;
  return texts;
}
void Keep(const std::string& text) { kept().push_back(text); }
void Visit(const std::string& text) { visiting().push_back(text); }

// A text long enough that an interleaving would show, with its writer and number at both ends.
std::string Line(int writer, int number) {
  std::string tag = "writer " + std::to_string(writer) + " line " + std::to_string(number);
  return tag + " " + std::string(200, static_cast<char>('a' + writer)) + " " + tag + "\n";
}

TEST(LogThreads, EveryTextArrivesWholeWhileSinksComeAndGo) {
  constexpr int writers = 4, lines = 2000;
  kept().clear();
  visiting().clear();
  ClearLogSinks();
  LogToFunction(Keep, false);
  std::atomic<bool> writing{true};
  std::thread churn([&] {  // a second sink added and removed the whole time
    while (writing.load()) {
      LogToFunction(Visit, true);
      std::this_thread::yield();
      RemoveLogSink(Visit);
    }
  });
  std::vector<std::thread> threads;
  for (int writer = 0; writer < writers; ++writer)
    threads.emplace_back([writer] {
      for (int number = 0; number < lines; ++number) Logf("%s", Line(writer, number).c_str());
    });
  for (std::thread& thread : threads) thread.join();
  writing.store(false);
  churn.join();
  ClearLogSinks();

  // The kept sink: each writer's texts all there, whole, in its own order.
  ASSERT_EQ(kept().size(), static_cast<size_t>(writers * lines));
  std::map<int, int> next;  // writer -> the number expected next
  for (const std::string& text : kept()) {
    int writer = -1, number = -1;
    ASSERT_EQ(std::sscanf(text.c_str(), "writer %d line %d", &writer, &number), 2) << text;
    ASSERT_TRUE(writer >= 0 && writer < writers) << text;
    ASSERT_EQ(text, Line(writer, number));
    ASSERT_EQ(number, next[writer]++) << "out of order for writer " << writer;
  }
  // The visiting sink: whatever it saw is whole, with its location.
  const std::string prefix = std::string(__FILE__) + ":";
  for (const std::string& text : visiting()) {
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    int writer = -1, number = -1;
    size_t start = text.find(": writer ");
    ASSERT_NE(start, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + start + 2, "writer %d line %d", &writer, &number), 2) << text;
    ASSERT_EQ(text.substr(start + 2), Line(writer, number));
  }
}

// A sink that logs again: the nested text reaches every sink too, without a deadlock.
void Echo(const std::string& text) {
  kept().push_back(text);
  if (text == "first\n") Logf("echo\n");
}

TEST(LogThreads, ASinkMayLog) {
  kept().clear();
  ClearLogSinks();
  LogToFunction(Echo, false);
  Logf("first\n");
  ClearLogSinks();
  EXPECT_EQ(kept(), (std::vector<std::string>{"first\n", "echo\n"}));
}

// The crash path: on another thread while one is stuck inside a sink, and inside a sink itself (as a fault
// in a sink, caught by the signal handler, would be). Each case in a child process: the crash path is for
// the rest of the process.
std::promise<void>* entered = nullptr;
void Stuck(const std::string& text) {
  if (text != "stuck\n") return;
  entered->set_value();
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
void CrashInside(const std::string& text) {
  if (text != "fault\n") return;
  LogEnterCrashPath();
  Logf("crash inside a sink\n");
  std::fprintf(stderr, "kept: %s", kept().empty() ? "" : kept().back().c_str());
  std::_Exit(3);
}

TEST(LogThreadsDeathTest, TheCrashPathDoesNotWaitForAThreadStuckInASink) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ClearLogSinks();
        LogToFunction(Stuck, false);
        std::promise<void> in_sink;
        entered = &in_sink;
        std::thread([] { Logf("stuck\n"); }).detach();
        in_sink.get_future().wait();
        LogEnterCrashPath();
        Logf("Error at the crash\n");
        LogLock lock;
        std::fprintf(stderr, "lock held: %d\n", lock.held());
        std::_Exit(3);
      },
      testing::ExitedWithCode(3), "Error at the crash\nlock held: 0\n");
}

TEST(LogThreadsDeathTest, TheCrashPathInsideASinkGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ClearLogSinks();
        kept().clear();
        LogToFunction(Keep, false);
        LogToFunction(CrashInside, false);
        Logf("fault\n");
      },
      testing::ExitedWithCode(3), "kept: crash inside a sink\n");
}

}  // namespace
