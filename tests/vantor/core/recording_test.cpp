// The recording's text form: what is written reads back the same, a crash report's recording is found
// after its log lines, and damaged or foreign files are refused naming the file and the line.
#include "vantor/core/recording.h"

#include <gtest/gtest.h>

namespace {

RecordedEvent event(int pass, RecordedEvent::Type type, int a = 0, int b = 0) {
  RecordedEvent e;
  e.pass = pass;
  e.type = type;
  e.a = a;
  e.b = b;
  return e;
}

Recording sample() {
  Recording r;
  r.vm = "luajit";
  r.seed = -12345;
  r.fixed_ms = 0;
  r.width = 1024;
  r.height = 768;
  r.args = {"demo", "two words", "100%\nsure\t", ""};
  RecordedEvent clock = event(0, RecordedEvent::kClock);
  clock.kind = RecordedEvent::kCpuClock;
  clock.value = 0.1 + 0.2;  // not exact in decimal: must come back bit for bit
  r.events.push_back(clock);
  r.events.push_back(event(1, RecordedEvent::kMouse, 512, 384));
  RecordedEvent key = event(1, RecordedEvent::kKey, 97, 65);
  key.kind = RecordedEvent::kPress;
  key.shift = true;
  key.time = 9000000000LL;
  r.events.push_back(key);
  r.events.push_back(event(1, RecordedEvent::kElapsed, 17));  // after the input: still on the pass line
  key.kind = RecordedEvent::kRepeat;
  r.events.push_back(key);
  r.events.push_back(event(3, RecordedEvent::kElapsed, 0));
  RecordedEvent reload = event(3, RecordedEvent::kReload);
  reload.kind = RecordedEvent::kSave;
  r.events.push_back(reload);
  RecordedEvent wall = event(3, RecordedEvent::kClock);
  wall.kind = RecordedEvent::kWallClock;
  wall.value = 1765590000;
  r.events.push_back(wall);
  r.events.push_back(event(4, RecordedEvent::kClose));
  r.end_pass = 4;
  r.crashed = true;
  return r;
}

void expectSame(const Recording& a, const Recording& b) {
  EXPECT_EQ(a.vm, b.vm);
  EXPECT_EQ(a.seed, b.seed);
  EXPECT_EQ(a.fixed_ms, b.fixed_ms);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.args, b.args);
  EXPECT_EQ(a.end_pass, b.end_pass);
  EXPECT_EQ(a.crashed, b.crashed);
  ASSERT_EQ(a.events.size(), b.events.size());
  // The pass's elapsed time moves to the front of its pass; otherwise the order is kept.
  auto key = [](const RecordedEvent& e) { return std::make_tuple(e.pass, e.type != RecordedEvent::kElapsed); };
  std::vector<RecordedEvent> x(a.events.begin(), a.events.end()), y(b.events.begin(), b.events.end());
  std::stable_sort(x.begin(), x.end(), [&](auto& l, auto& r) { return key(l) < key(r); });
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_EQ(x[i].pass, y[i].pass) << i;
    EXPECT_EQ(x[i].type, y[i].type) << i;
    EXPECT_EQ(x[i].kind, y[i].kind) << i;
    EXPECT_EQ(x[i].shift, y[i].shift) << i;
    EXPECT_EQ(x[i].a, y[i].a) << i;
    EXPECT_EQ(x[i].b, y[i].b) << i;
    EXPECT_EQ(x[i].time, y[i].time) << i;
    EXPECT_EQ(x[i].value, y[i].value) << i;
  }
}

TEST(Recording, WritesAndReadsBackEverything) {
  Recording original = sample(), back;
  std::string text = FormatRecording(original), error;
  ASSERT_TRUE(ParseRecording(text, "r.txt", &back, &error)) << error << "\n" << text;
  expectSame(original, back);
  EXPECT_EQ(FormatRecording(back), text);
  EXPECT_NE(text.find("\np 1 17\nm 512 384\nk 97 press 1 9000000000 65\nk 97 repeat 1 9000000000 65\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\narg 100%25%0Asure%09\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nend 4 crash\n"), std::string::npos);
}

TEST(Recording, FindsTheLastRecordingOfACrashReport) {
  Recording first = sample(), second = sample(), back;
  second.seed = 77;
  second.crashed = false;
  std::string report = "Crash report\n--- dump ---\nholloway-recording is a word a script printed\n" +
                       FormatRecording(first) + "some log line\n" + FormatRecording(second) +
                       "--- end of dump ---\n";
  std::string error;
  ASSERT_TRUE(ParseRecording(report, "report.txt", &back, &error)) << error;
  EXPECT_EQ(back.seed, 77);
  EXPECT_FALSE(back.crashed);
}

TEST(Recording, RefusesDamagedRecordingsNamingFileAndLine) {
  const std::string head = "holloway-recording 1\nvm luajit\nseed 5\nfixed_ms 16\nsize 640 480\n";
  struct Case {
    std::string text, error;
  } cases[] = {
      {"no recording here\n", "r.txt: holds no recording"},
      {"log\nholloway-recording 2\nvm luajit\n", "r.txt:2: recording format version 2; this holloway reads version 1"},
      {head + "p 1\nk 97 push 0 1 97\nend 1\n", "r.txt:7: unknown key event kind: k 97 push 0 1 97"},
      {head + "p 2\np 2\nend 2\n", "r.txt:7: pass numbers must rise: p 2"},
      {head + "p 1\nm 1\nend 1\n", "r.txt:7: unknown line: m 1"},
      {head + "p 1\nwobble\nend 1\n", "r.txt:7: unknown line: wobble"},
      {head + "p 1 x\nend 1\n", "r.txt:6: bad elapsed time: p 1 x"},
      {"holloway-recording 1\nvm luajit\np 1\nend 1\n", "r.txt:3: the start parameters"},
      {head + "arg %4\n", "r.txt:6: bad escape in: arg %4"},
      {head + "p 1\nm 3 4\n", "r.txt: the recording has no \"end\" line"},
      {head + "p 3\nend 2\n", "r.txt:7: bad end: end 2"},
  };
  for (const Case& c : cases) {
    Recording r;
    std::string error;
    EXPECT_FALSE(ParseRecording(c.text, "r.txt", &r, &error)) << c.text;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text;
  }
}

TEST(Recording, ReadsCommentsBlankLinesAndACutBlackBox) {
  Recording r;
  std::string error;
  ASSERT_TRUE(ParseRecording("holloway-recording 1\r\n# note\n\nvm lua51\nseed 5\nfixed_ms 16\nsize 640 480\n"
                             "cut 40\np 40\nclose\nend 40\n",
                             "r.txt", &r, &error))
      << error;
  EXPECT_EQ(r.vm, "lua51");
  EXPECT_EQ(r.first_pass, 40);
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0].type, RecordedEvent::kClose);
  EXPECT_NE(FormatRecording(r).find("\ncut 40\n"), std::string::npos);
}

}  // namespace
