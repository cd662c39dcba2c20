/*
 * Tests the comment- and blank-skipping line reader, both tokenizers, number and hex-digit
 * conversion, and the KvData block reader, writer and accessors. Death tests match the child's
 * stderr with HasCheckFailure on the exact text of the failed check in parse.cpp, so rewording a
 * check there breaks them. readAll calls readKvData until it returns false and keeps each object
 * with the counters it reported.
 */
#include "vantor/parse.h"

#include <sstream>

#include "support.h"

namespace {

using testing::ElementsAre;
using testing::ExitedWithCode;
using testing::IsEmpty;

// Lines are trimmed, cut at the first '#' and dropped when nothing is left, yet each physical line
// still counts. In the CRLF case the line holding only a carriage return is blank, so two lines
// come from 3 physical ones.
TEST(GetCleanLine, SkipsCommentsAndBlanksAndCountsEveryLine) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
    int physical_lines;
  } cases[] = {
      {"", {}, 0},
      {"a\nb\n", {"a", "b"}, 2},
      {"  a b  \n\t\n# only a comment\n   # indented comment\nc # trailing\n", {"a b", "c"}, 5},
      {"last line without break", {"last line without break"}, 1},
      {"x\r\n\r\ny\r\n", {"x", "y"}, 3},
      {"#\n#\n\n", {}, 3},
      {"a#b#c\n", {"a"}, 1},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    std::vector<std::string> got;
    // Starts non-empty so that the check below proves the reader clears it at end of input.
    std::string line = "junk";
    int linenum = 0;
    while (getCleanLine(in, line, &linenum)) got.push_back(line);
    EXPECT_EQ(got, c.lines) << c.input;
    EXPECT_EQ(line, "") << c.input;
    EXPECT_EQ(linenum, c.physical_lines) << c.input;
  }
}

// tokenizeKeepEmpty keeps empties before and between delimiters but not after a trailing one, so
// ",a,,b," gives four tokens. Each character of the delimiter string splits on its own.
TEST(Tokenize, DropsOrKeepsEmptyTokens) {
  struct Case {
    std::string text, delimiters;
    std::vector<std::string> tokens, tokens_keep_empty;
  } cases[] = {
      {",a,,b,", ",", {"a", "b"}, {"", "a", "", "b"}},
      {"", ",", {}, {}},
      {",,,", ",", {}, {"", "", ""}},
      {"abc", ",", {"abc"}, {"abc"}},
      {"a b=c", " =", {"a", "b", "c"}, {"a", "b", "c"}},
      {"a==b", "=", {"a", "b"}, {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tokenize(c.text, c.delimiters), c.tokens) << c.text;
    EXPECT_EQ(tokenizeKeepEmpty(c.text, c.delimiters), c.tokens_keep_empty) << c.text;
  }
}

TEST(Conversions, NumbersFromTexts) {
  // Text with no leading number gives 0, and trailing letters after a number are ignored, so "7up"
  // is 7.
  EXPECT_THAT(toInts({"12", "-3", "x", "7up"}), ElementsAre(12, -3, 0, 7));
  EXPECT_THAT(toFloats({"1.5", "-2e3", "nope"}), ElementsAre(1.5f, -2000.f, 0.f));
  struct Case {
    char c;
    int value;
  } cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'F', 15}, {'C', 12}};
  for (const Case& c : cases) EXPECT_EQ(hexDigitValue(c.c), c.value) << c.c;
}

TEST(ConversionsDeathTest, NonHexDigitIsFatal) {
  for (char c : {'g', 'G', ' ', 'x'})
    EXPECT_EXIT(hexDigitValue(c), ExitedWithCode(1), HasCheckFailure("vantor/parse.cpp", "0")) << c;
}

struct ReadObject {
  KvData object;
  int linenum, endline;
};

// After the last, failing read the reused object must come back emptied. The counters are handed
// out so tests can check where reading stopped.
std::vector<ReadObject> readAll(const std::string& text, int* final_linenum, int* final_endline) {
  std::istringstream in(text);
  std::vector<ReadObject> objects;
  int linenum = 0, endline = 0;
  KvData object;
  while (readKvData(in, object, &linenum, &endline)) objects.push_back({object, linenum, endline});
  EXPECT_EQ(object.name, "");
  EXPECT_THAT(object.kv, IsEmpty());
  *final_linenum = linenum;
  *final_endline = endline;
  return objects;
}

// "b=", "=c" and "d==e" show that a key line is split at '=' with empty pieces dropped, so a lone
// piece becomes a key with an empty value. "spaced = out " is trimmed only as a whole line.
// Repeated keys join their values with line feeds.
TEST(ReadKvData, ReadsObjectsWithTheirLineNumbers) {
  const std::string text =
      "# doors of the first level\n"
      "door  {\n"
      "  locked=no\n"
      "\n"
      "  tags=red   # a comment\n"
      "  tags=big\n"
      "  a\n"
      "  b=\n"
      "  =c\n"
      "  d==e\n"
      "  spaced = out \n"
      "}\n"
      "\n"
      "empty {\n"
      "}\n";
  int linenum, endline;
  std::vector<ReadObject> objects = readAll(text, &linenum, &endline);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].object.name, "door");
  EXPECT_EQ(objects[0].object.kv, (std::map<std::string, std::string>{{"locked", "no"},
                                                                      {"tags", "red\nbig"},
                                                                      {"a", ""},
                                                                      {"b", ""},
                                                                      {"c", ""},
                                                                      {"d", "e"},
                                                                      {"spaced ", " out"}}));
  // linenum is the header's line and endline the closing brace's line, with comment and blank
  // lines counted.
  EXPECT_EQ(objects[0].linenum, 2);
  EXPECT_EQ(objects[0].endline, 12);
  EXPECT_EQ(objects[1].object.name, "empty");
  EXPECT_THAT(objects[1].object.kv, IsEmpty());
  EXPECT_EQ(objects[1].linenum, 14);
  EXPECT_EQ(objects[1].endline, 15);
  EXPECT_EQ(linenum, 15);
  EXPECT_EQ(endline, 15);
}

TEST(ReadKvData, OnlyCommentsGiveNoObject) {
  int linenum, endline;
  EXPECT_THAT(readAll("# nothing\n\n   \n# here\n", &linenum, &endline), IsEmpty());
  // Skipped lines still count, so both counters reach 4.
  EXPECT_EQ(linenum, 4);
  EXPECT_EQ(endline, 4);
}

TEST(ReadKvData, WorksWithoutCounters) {
  std::istringstream in("a {\nk=v\n}\nb {\n}\n");
  KvData object;
  // Both counters may be null together, and each call continues where the stream stopped.
  ASSERT_TRUE(readKvData(in, object, nullptr, nullptr));
  EXPECT_EQ(object.name, "a");
  EXPECT_EQ(object.get("k"), "v");
  ASSERT_TRUE(readKvData(in, object, nullptr, nullptr));
  EXPECT_EQ(object.name, "b");
  EXPECT_FALSE(readKvData(in, object, nullptr, nullptr));
}

TEST(ReadKvDataDeathTest, MalformedInputIsFatal) {
  // The header must split at spaces into exactly a name and "{", so no space, a space in the name
  // or a tab all fail the same check. A body line may hold one '=' at most, and input ending
  // before "}" fails the check "0".
  struct Case {
    std::string text;
    std::string failed_check;
  } cases[] = {
      {"door{\n}\n", "tok.size() == 2"},
      {"my door {\n}\n", "tok.size() == 2"},
      {"door\t{\n}\n", "tok.size() == 2"},
      {"door [\n}\n", "tok[1] == \"{\""},
      {"door {\na=b=c\n}\n", "tok.size() == 1 || tok.size() == 2"},
      {"door {\na=b\n", "0"},
      {"door {\n", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          std::istringstream in(c.text);
          KvData object;
          readKvData(in, object, nullptr, nullptr);
        },
        ExitedWithCode(1), HasCheckFailure("vantor/parse.cpp", c.failed_check))
        << c.text;
  }
  // Passing only one of the two counters fails a check.
  EXPECT_EXIT(
      {
        std::istringstream in("");
        KvData object;
        int linenum = 0;
        readKvData(in, object, &linenum, nullptr);
      },
      ExitedWithCode(1), HasCheckFailure("vantor/parse.cpp", "!linenum == !endline"));
}

KvData door() {
  KvData object;
  object.name = "door";
  object.kv = {{"locked", "no"}, {"tags", "red\nbig"}};
  return object;
}

TEST(WriteKvData, WritesEachLineOfEachValue) {
  // Lines are indented by two spaces and keys come in map order. Each line of a value becomes its
  // own key=line entry.
  EXPECT_EQ(writeKvData(door()), "door {\n  locked=no\n  tags=red\n  tags=big\n}\n");
}

TEST(WriteKvData, ReadsBackAsTheSameObject) {
  // Covers non-ASCII bytes, double spaces, every ASCII punctuation mark except '=' and '#', an
  // object with no keys, and zero bytes in names and keys.
  KvData objects[4] = {door(), {}, {}, {}};
  objects[1].name = "odd_chars";
  objects[1].kv = {{"empty", ""},
                   {"utf8", "caf\xc3\xa9 na\xc3\xafve"},
                   {"inner space", "a  b"},
                   {"punct", "!\"$%&'()*+,-./:;<>?@[\\]^_`{|}~"}};
  objects[2].name = "nothing";
  // The reader keeps zero bytes in names and keys; the writer must not cut them off.
  objects[3].name = std::string("zero\0name", 9);
  objects[3].kv = {{std::string("\0key", 4), "v"}, {std::string("k\0", 2), ""}};
  std::string text;
  for (const KvData& object : objects) text += writeKvData(object);
  int linenum, endline;
  std::vector<ReadObject> back = readAll(text, &linenum, &endline);
  ASSERT_EQ(back.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(back[i].object.name, objects[i].name);
    EXPECT_EQ(back[i].object.kv, objects[i].kv) << objects[i].name;
  }
}

TEST(WriteKvDataDeathTest, UnwritableTextIsFatal) {
  // The writer refuses text that would not read back unchanged. That means '=' or '#' in a value
  // line, a tab, DEL or CR (check "0"), or a value line ending in whitespace, even an all-blank
  // last line. It also refuses an empty name or one with a space, and a key that is empty or holds
  // '=' or '#'.
  struct Case {
    std::string name, key, value;
    std::string failed_check;
  } cases[] = {
      {"door", "k", "a=b", "remu[i][j] != '='"},
      {"door", "k", "red\nb#g", "remu[i][j] != '#'"},
      {"door", "k", "tab\there", "0"},
      {"door", "k", "del\x7f", "0"},
      {"door", "k", "cr\r", "0"},
      {"door", "k", "trailing blank ", "!isSpace(remu[i].back())"},
      {"door", "k", "fine\n   ", "!isSpace(remu[i].back())"},
      {"my door", "k", "v", "readsBackAsName(object.name)"},
      {"", "k", "v", "readsBackAsName(object.name)"},
      {"door", "a=b", "v", "readsBackAsKey(key)"},
      {"door", "a#b", "v", "readsBackAsKey(key)"},
      {"door", "", "v", "readsBackAsKey(key)"},
  };
  for (const Case& c : cases) {
    KvData object;
    object.name = c.name;
    object.kv[c.key] = c.value;
    EXPECT_EXIT(writeKvData(object), ExitedWithCode(1), HasCheckFailure("vantor/parse.cpp", c.failed_check))
        << c.name << " / " << c.key << " / " << c.value;
  }
}

TEST(KvDataAccess, ConsumeGetAndDone) {
  // get leaves the entry in place, getOrMissing returns a placeholder naming the key instead of
  // failing, and consume removes the entry. isDone turns true once every key is consumed.
  KvData object = door();
  EXPECT_FALSE(object.isDone());
  EXPECT_EQ(object.get("locked"), "no");
  EXPECT_EQ(object.getOrMissing("tags"), "red\nbig");
  EXPECT_EQ(object.getOrMissing("color"), "(missing key color)");
  EXPECT_EQ(object.consume("locked"), "no");
  EXPECT_EQ(object.kv.count("locked"), 0u);
  EXPECT_EQ(object.consume("tags"), "red\nbig");
  EXPECT_TRUE(object.isDone());
  object.assertDone();
}

TEST(KvDataAccess, DebugStringListsEntriesInKeyOrder) {
  // Each entry ends with ", ", the last one too. Values are not escaped, so the line feed in tags
  // stays raw, and with no entries only the name part remains.
  EXPECT_EQ(door().debugString(), "\"door\" : { \"locked\" -> \"no\" }, { \"tags\" -> \"red\nbig\" }, ");
  KvData empty;
  empty.name = "e";
  EXPECT_EQ(empty.debugString(), "\"e\" : ");
}

TEST(KvDataAccessDeathTest, MissingKeysAreFatalAfterSayingWhich) {
  // consume names the key and object and fails one check. get prints the whole object in the
  // writer's layout and fails another.
  EXPECT_EXIT(door().consume("color"), ExitedWithCode(1),
              testing::AllOf(HasLineSequence({"Failed to read key \"color\" in object \"door\""}),
                             HasCheckFailure("vantor/parse.cpp", "kv.count(key) == 1")));
  EXPECT_EXIT(door().get("color"), ExitedWithCode(1),
              testing::AllOf(HasLineSequence({"Couldn't find key color in kvdata door {", "  locked=no",
                                              "  tags=red", "  tags=big", "}"}),
                             HasCheckFailure("vantor/parse.cpp", "kv.count(key)")));
  EXPECT_EXIT(door().assertDone(), ExitedWithCode(1), HasCheckFailure("vantor/parse.cpp", "isDone()"));
}

// The log line shows the object whatever it holds, also what the writer would refuse; the missing key is
// the failure.
TEST(KvDataAccessDeathTest, MissingKeyOfAnUnwritableObjectFailsOnTheKey) {
  KvData unnamed;
  unnamed.kv["a"] = "x=y";
  EXPECT_EXIT(unnamed.get("color"), ExitedWithCode(1),
              testing::AllOf(HasLineSequence({"Couldn't find key color in kvdata  {", "  a=x=y", "}"}),
                             HasCheckFailure("vantor/parse.cpp", "kv.count(key)")));
}

}  // namespace
