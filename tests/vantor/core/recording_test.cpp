// The recording's text form: what is written reads back the same, a crash report's recording is found
// after its log lines, and damaged or foreign files are refused naming the file and the line.
#include "vantor/session/recording.h"

#include <gtest/gtest.h>

namespace {

// Sets only pass, type, a and b; kind, shift, time and value keep a default-constructed event's
// values.
RecordedEvent event(int pass, RecordedEvent::Type type, int a = 0, int b = 0) {
  RecordedEvent e;
  e.pass = pass;
  e.type = type;
  e.a = a;
  e.b = b;
  return e;
}

// Every field gets a value the text form could get wrong. The seed is negative and fixed_ms is 0.
// Arguments hold a blank, '%', a line feed, a tab, or nothing. Script paths hold a blank and '%',
// and hashes are zero and all bits set. A key time is past 32 bits, a pass has two key events, and
// pass 2 has no events at all.
Recording sample() {
  Recording r;
  r.vm = "luajit";
  r.seed = -12345;
  r.fixed_ms = 0;
  r.width = 1024;
  r.height = 768;
  // '%' is written %25, the line feed %0A and the tab %09, so "100%\nsure\t" becomes
  // "100%25%0Asure%09". A blank stays as it is, as the script path "a b%25.lua" shows.
  r.args = {"demo", "two words", "100%\nsure\t", ""};
  r.has_scripts = true;
  // Hashes are written as 16 lowercase hex digits with leading zeros: 0 as "0000000000000000",
  // ~0ULL as "ffffffffffffffff".
  r.scripts = {{"data/stage.lua", 0x0123456789abcdefULL}, {"data/a b%.lua", 0}, {"vantor/wrap.lua", ~0ULL}};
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

// Fields are compared with plain equality, so a double's value must come back bit for bit.
void expectSame(const Recording& a, const Recording& b) {
  EXPECT_EQ(a.vm, b.vm);
  EXPECT_EQ(a.seed, b.seed);
  EXPECT_EQ(a.fixed_ms, b.fixed_ms);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.args, b.args);
  EXPECT_EQ(a.has_scripts, b.has_scripts);
  ASSERT_EQ(a.scripts.size(), b.scripts.size());
  for (std::size_t i = 0; i < a.scripts.size(); ++i) {
    EXPECT_EQ(a.scripts[i].path, b.scripts[i].path) << i;
    EXPECT_EQ(a.scripts[i].hash, b.scripts[i].hash) << i;
  }
  EXPECT_EQ(a.end_pass, b.end_pass);
  EXPECT_EQ(a.crashed, b.crashed);
  ASSERT_EQ(a.events.size(), b.events.size());
  // The pass's elapsed time moves to the front of its pass; otherwise the order is kept.
  auto key = [](const RecordedEvent& e) { return std::make_tuple(e.pass, e.type != RecordedEvent::kElapsed); };
  std::vector<RecordedEvent> x(a.events.begin(), a.events.end()), y(b.events.begin(), b.events.end());
  // a's events are stable-sorted by (pass, type is not kElapsed), which puts kElapsed first in its
  // pass and keeps the rest in order. b's events, read from text, must already be in that order.
  // Pass 1 of the sample holds mouse, press, elapsed 17, repeat, and is expected back as elapsed
  // 17, mouse, press, repeat.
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
  // Formatting what was read gives the same text, so write, read, write is stable.
  EXPECT_EQ(FormatRecording(back), text);
  // The pass's elapsed time is written on its "p" line. A key event is written as k, a, kind word,
  // shift as 1, time, b: here 97, press, 1, 9000000000, 65.
  EXPECT_NE(text.find("\np 1 17\nm 512 384\nk 97 press 1 9000000000 65\nk 97 repeat 1 9000000000 65\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\narg 100%25%0Asure%09\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nscripts 3\nscript 0123456789abcdef data/stage.lua\nscript 0000000000000000 data/a b%25.lua\n"
                      "script ffffffffffffffff vantor/wrap.lua\n"),
            std::string::npos)
      << text;
  // end_pass 4 with crashed set is written "end 4 crash".
  EXPECT_NE(text.find("\nend 4 crash\n"), std::string::npos);
}

// The report holds log lines and two recordings. One log line starts with the header word but has
// no version after it. The last recording is the one taken, as seed 77 and the missing crash mark
// show.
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

// Each error is the file name, the line of the text counted from 1, then the reason. An error with
// no single line at fault, such as a missing end, carries no line number.
TEST(Recording, RefusesDamagedRecordingsNamingFileAndLine) {
  const std::string head = "holloway-recording 1\nvm luajit\nseed 5\nfixed_ms 16\nsize 640 480\n";
  // In "size 8192 8192" each side is in range, but 67108864 pixels exceeds the stated total. "p 1
  // 2147483648" is 2^31, one past the largest 32-bit int. The key times INT64 min, INT64 max and
  // -1 are refused.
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
      // Each start parameter missing names its line; `end` before them is refused as a pass is.
      {"holloway-recording 1\nend 0\n",
       "r.txt:2: the start parameters (vm, seed, fixed_ms, size) must come before the first pass and the end; "
       "missing: \"vm\", \"seed\", \"fixed_ms\", \"size\""},
      {"holloway-recording 1\nseed 5\nfixed_ms 16\nsize 640 480\nend 0\n", "r.txt:5: the start parameters (vm, seed, fixed_ms, size) must come before the first pass and the end; missing: \"vm\""},
      {"holloway-recording 1\nvm luajit\nfixed_ms 16\nsize 640 480\np 1\nend 1\n", "r.txt:5: the start parameters (vm, seed, fixed_ms, size) must come before the first pass and the end; missing: \"seed\""},
      {"holloway-recording 1\nvm luajit\nseed 5\nsize 640 480\nend 1\n", "r.txt:5: the start parameters (vm, seed, fixed_ms, size) must come before the first pass and the end; missing: \"fixed_ms\""},
      {"holloway-recording 1\nvm luajit\nseed 5\nfixed_ms 16\np 1\nend 1\n", "r.txt:5: the start parameters (vm, seed, fixed_ms, size) must come before the first pass and the end; missing: \"size\""},
      {"holloway-recording 1\nvm luajit\nseed 5\nfixed_ms 16\n", "r.txt: the recording has no \"end\" line"},
      // A window no game has, nor a machine's GL draws in reasonable memory.
      {"holloway-recording 1\nsize 16384 16384\n", "r.txt:2: bad size: size 16384 16384 (a window of 1 to 8192 pixels a side)"},
      {"holloway-recording 1\nsize 8192 8192\n", "r.txt:2: bad size: size 8192 8192 (a window of at most 33177600 pixels)"},
      {"holloway-recording 1\nsize 0 480\n", "r.txt:2: bad size: size 0 480"},
      // Steps and times whose sums overflow: an hour a pass at most, key times that are not negative.
      {"holloway-recording 1\nfixed_ms 3600001\n", "r.txt:2: bad fixed_ms: fixed_ms 3600001"},
      {"holloway-recording 1\nfixed_ms 2000000000\n", "r.txt:2: bad fixed_ms: fixed_ms 2000000000"},
      {head + "p 1 2147483648\nend 1\n", "r.txt:6: bad elapsed time: p 1 2147483648"},
      {head + "p 1\nk 97 press 0 -9223372036854775808 97\nend 1\n",
       "r.txt:7: bad key line: k 97 press 0 -9223372036854775808 97"},
      {head + "p 1\nk 97 press 0 9223372036854775807 97\nend 1\n",
       "r.txt:7: bad key line: k 97 press 0 9223372036854775807 97"},
      {head + "p 1\nk 97 press 0 -1 97\nend 1\n", "r.txt:7: bad key line: k 97 press 0 -1 97"},
      // A line of blanks is a blank line; an unknown word after blanks is still refused.
      {head + " \n\t \n   wobble\nend 0\n", "r.txt:8: unknown line:    wobble"},
      {head + "arg\tx\n", "r.txt:6: unknown line: arg\tx"},
      {head + "arg %4\n", "r.txt:6: bad escape in: arg %4"},
      {head + "p 1\nm 3 4\n", "r.txt: the recording has no \"end\" line"},
      {head + "p 3\nend 2\n", "r.txt:7: bad end: end 2"},
      // The game's scripts: a count first, then exactly that many files with a 16-digit hash each.
      {head + "script 0123456789abcdef data/stage.lua\n", "r.txt:6: a \"script\" line before the \"scripts\" line"},
      {head + "scripts 1\nscript 0123456789abcdef a.lua\nscript 0123456789abcdef b.lua\n",
       "r.txt:8: more \"script\" lines than the 1 the \"scripts\" line says"},
      {head + "scripts 2\nscript 0123456789abcdef a.lua\np 1\nend 1\n",
       "r.txt:8: the start parameters (vm, seed, fixed_ms, size) must come before the first pass and the end; "
       "missing: 1 of the 2 \"script\" lines"},
      {head + "scripts 10001\n", "r.txt:6: bad scripts: scripts 10001 (0 to 10000 files)"},
      {head + "scripts -1\n", "r.txt:6: bad scripts: scripts -1"},
      {head + "scripts 1\nscripts 1\n", "r.txt:7: a second \"scripts\" line"},
      {head + "scripts 1\nscript 0123456789ABCDEF a.lua\n", "r.txt:7: bad script line (script HASH PATH, with 16 hex digits)"},
      {head + "scripts 1\nscript 0123456789abcde a.lua\n", "r.txt:7: bad script line"},
      {head + "scripts 1\nscript 0123456789abcdef\ta.lua\n", "r.txt:7: bad script line"},
      {head + "scripts 1\nscript  0123456789abcdef a.lua\n", "r.txt:7: bad script line"},
      {head + "scripts 1\nscript 0123456789abcdef a%2.lua\n", "r.txt:7: bad script path (1 to 4096 bytes)"},
      {head + "scripts 1\nscript 0123456789abcdef " + std::string(4097, 'x') + "\n", "r.txt:7: bad script path"},
      {head + "p 1\nscripts 0\nend 1\n", "r.txt:7: unknown line: scripts 0"},
  };
  // A fresh Recording per case. Only the start of the error is compared, so a case may give just a
  // prefix, such as "r.txt:3: the start parameters".
  for (const Case& c : cases) {
    Recording r;
    std::string error;
    EXPECT_FALSE(ParseRecording(c.text, "r.txt", &r, &error)) << c.text;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text;
  }
}

// Counts read from a file are bounded: script arguments (their number and bytes), events, a line's length.
TEST(Recording, RefusesRecordingsBeyondTheBounds) {
  const std::string head = "holloway-recording 1\nvm luajit\nseed 5\nfixed_ms 16\nsize 640 480\n";
  std::string many_args = head, long_args = head, long_line = head, many_events = head + "p 1\n";
  for (std::size_t i = 0; i <= Recording::kMaxArgs; ++i) many_args += "arg a\n";
  std::string third(Recording::kMaxArgBytes / 3 + 1, 'x');
  long_args += "arg " + third + "\narg " + third + "\narg " + third + "\n";
  // With "# " the line is kMaxLineBytes + 2 bytes, so a comment line is bounded too.
  long_line += "# " + std::string(Recording::kMaxLineBytes, '#') + "\n";
  for (std::size_t i = 0; i <= Recording::kMaxEvents; ++i) many_events += "close\n";
  struct Case {
    std::string text, error;
  } cases[] = {
      {many_args + "end 0\n", "r.txt:1006: more than 1000 script arguments (\"arg\" lines)"},
      {long_args + "end 0\n", "r.txt:8: the script arguments hold more than 2097152 bytes"},
      {long_line + "end 0\n", "r.txt:6: a line longer than 1048576 bytes"},
      {many_events + "end 1\n", "r.txt:" + std::to_string(7 + Recording::kMaxEvents) + ": more than 4194304 recorded events"},
  };
  for (const Case& c : cases) {
    Recording r;
    std::string error;
    EXPECT_FALSE(ParseRecording(c.text, "r.txt", &r, &error));
    EXPECT_EQ(error, c.error);
    // A refused text leaves no events behind in the output.
    EXPECT_TRUE(r.events.empty());
  }
  // At the bounds, the recording reads.
  std::string at_bounds = head;
  // Exactly kMaxArgs arguments and a key time of 2^53 still read, though INT64 max is refused.
  for (std::size_t i = 0; i < Recording::kMaxArgs; ++i) at_bounds += "arg a\n";
  at_bounds += "p 1\nk 97 press 0 9007199254740992 97\nend 1\n";
  Recording r;
  std::string error;
  EXPECT_TRUE(ParseRecording(at_bounds, "r.txt", &r, &error)) << error;
  EXPECT_EQ(r.args.size(), Recording::kMaxArgs);
}

// A crash report's log lines before the recording may be as long as they like; a refused recording is
// forgotten when a later one follows.
TEST(Recording, ReadsPastLongLogLinesAndEarlierDamagedRecordings) {
  // The log line of three times kMaxLineBytes comes before any header and is skipped, so the line
  // bound holds only within a recording. The recording after it lacks its start parameters and is
  // refused. The good one after that is read, as end_pass 1 shows.
  const std::string good = "holloway-recording 1\nvm luajit\nseed 5\nfixed_ms 16\nsize 640 480\np 1\nend 1\n";
  std::string report = std::string(3 * Recording::kMaxLineBytes, 'l') + "\nholloway-recording 1\n \nend 0\n" + good;
  Recording r;
  std::string error;
  EXPECT_TRUE(ParseRecording(report, "report.txt", &r, &error)) << error;
  EXPECT_EQ(r.end_pass, 1);
}

// A recording made before recordings knew their scripts reads, and says so; one of a game without
// scripts knows that it had none.
TEST(Recording, TellsNoFingerprintFromAnEmptyOne) {
  // Without a "scripts" line, has_scripts is false and none is written back. "scripts 0" gives
  // has_scripts true with an empty list and is written back, so the two stay apart through a round
  // trip.
  const std::string head = "holloway-recording 1\nvm luajit\nseed 5\nfixed_ms 16\nsize 640 480\n";
  Recording old_one, empty;
  std::string error;
  ASSERT_TRUE(ParseRecording(head + "p 1\nend 1\n", "r.txt", &old_one, &error)) << error;
  EXPECT_FALSE(old_one.has_scripts);
  EXPECT_EQ(FormatRecording(old_one).find("scripts"), std::string::npos);
  ASSERT_TRUE(ParseRecording(head + "scripts 0\nend 0\n", "r.txt", &empty, &error)) << error;
  EXPECT_TRUE(empty.has_scripts);
  EXPECT_TRUE(empty.scripts.empty());
  EXPECT_NE(FormatRecording(empty).find("\nscripts 0\n"), std::string::npos);
}

// The empty text gives the starting value, as no byte is mixed in. A one-byte change, "1" to "2",
// changes the fingerprint.
TEST(Recording, FingerprintsAreFnv1a64) {
  EXPECT_EQ(FingerprintBytes(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(FingerprintBytes("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(FingerprintBytes("foobar"), 0x85944171f73967e8ULL);
  EXPECT_NE(FingerprintBytes("print(1)\n"), FingerprintBytes("print(2)\n"));
}

// Scripts are matched by path, whatever the order. The same hash means unchanged (a.lua,
// wrap.lua), and a different one means changed (b.lua, 2 then 20). A path only in the new list is
// added, and one only in the recorded list is removed. empty() holds when all three lists are
// empty, as for a list compared with itself.
TEST(Recording, ComparesScriptsByPath) {
  std::vector<ScriptPrint> recorded = {{"data/a.lua", 1}, {"data/b.lua", 2}, {"data/gone.lua", 3}, {"vantor/wrap.lua", 4}};
  std::vector<ScriptPrint> now = {{"data/new.lua", 9}, {"vantor/wrap.lua", 4}, {"data/b.lua", 20}, {"data/a.lua", 1}};
  ScriptChanges changes = CompareScripts(recorded, now);
  EXPECT_EQ(changes.changed, std::vector<std::string>{"data/b.lua"});
  EXPECT_EQ(changes.added, std::vector<std::string>{"data/new.lua"});
  EXPECT_EQ(changes.removed, std::vector<std::string>{"data/gone.lua"});
  EXPECT_FALSE(changes.empty());
  EXPECT_TRUE(CompareScripts(recorded, recorded).empty());
}

// The header may end in "\r\n", and "#" lines and blank lines are skipped. "cut 40" sets
// first_pass to 40, is written back, and lets the first pass be 40.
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
