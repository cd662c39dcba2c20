// Runs holloway-assetgen into temporary folders and checks what it wrote.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RunResult {
  int exit_code;
  std::string err;
};

// Wraps `s` in single quotes for the shell. Each embedded quote becomes '\'' (close the quote, add
// an escaped quote, reopen), so it's turns into 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Reads the file as raw bytes. A missing or unreadable file gives an empty string rather than an
// error, which callers then test for.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// mkdtemp rewrites the six X's of the template in place, so it needs the writable buffer from
// tmpl.data(). A failure throws instead of returning an empty path.
fs::path MakeTempDir(const char* tag) {
  std::string tmpl = (fs::temp_directory_path() / (std::string("assetgen-") + tag + "-XXXXXX")).string();
  char* made = mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  return made;
}

// Runs the generator with `args` (already quoted) in a shell, after the shell commands in `setup`.
RunResult RunGenerator(const std::string& args, const fs::path& scratch, const std::string& setup = "") {
  // Stderr goes to a file in `scratch`, beside the output folder rather than inside it, so the
  // directory count in the repeatability test never sees it; the file is read back and deleted
  // after the run.
  const fs::path err = scratch / "stderr.txt";
  std::string cmd =
      "(" + setup + " exec " + Quote(ASSETGEN_PATH) + " " + args + ") >/dev/null 2>" + Quote(err.string());
  int status = std::system(cmd.c_str());
  // A generator killed by a signal does not satisfy WIFEXITED and yields -1, which matches none of
  // the expected codes 0, 1 or 2.
  RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(err)};
  fs::remove(err);
  return r;
}

// Complete runs into temporary folders, made on first use and shared by the tests of one process.
class Runs : public ::testing::Environment {
 public:
  // The output folder of run 0 or run 1.
  static fs::path Get(int which) {
    // A reference into the static array, so only the first call for an index makes the folder and
    // runs the generator; later calls reuse it. Run 1 happens only when a test asks for it.
    fs::path& dir = dirs_[which];
    if (dir.empty()) {
      dir = MakeTempDir(which == 0 ? "a" : "b");
      // The target "out" does not exist yet, so the generator itself must create it.
      RunResult r = RunGenerator(Quote((dir / "out").string()), dir);
      // EXPECT rather than ASSERT because the function must still return a path; the failure is
      // charged to whichever test first asked for this run.
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    return dir / "out";
  }
  // Runs once after all tests and removes only the run folders that were actually made.
  void TearDown() override {
    for (fs::path& dir : dirs_) {
      if (!dir.empty()) fs::remove_all(dir);
    }
  }

 private:
  static fs::path dirs_[2];
};
fs::path Runs::dirs_[2];
// googletest takes ownership of the environment; the pointer is kept only so that registration
// happens during static initialisation, before any test runs.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Runs);

fs::path Output(const std::string& name) { return Runs::Get(0) / name; }

struct Image {
  unsigned width = 0, height = 0;
  bool has_alpha = false;
  std::vector<unsigned char> rgba;
  // Pixels are row-major with 4 bytes each: the alpha of x=2, y=1 in a 192-wide image is at
  // (1*192+2)*4+3 = 779.
  unsigned char At(unsigned x, unsigned y, int channel) const { return rgba[(size_t(y) * width + x) * 4 + channel]; }
};

Image ReadPng(const fs::path& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  Image img;
  // On failure the image is returned with empty `rgba`, which the callers' ASSERT_FALSE or size
  // checks stop on.
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    ADD_FAILURE() << path << ": " << png.message;
    return img;
  }
  // The alpha flag must be read from the stored format before `format` is overwritten with RGBA,
  // since the conversion always adds alpha.
  img.has_alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = PNG_FORMAT_RGBA;
  img.width = png.width;
  img.height = png.height;
  // The buffer size is taken after the format change, so it is width*height*4 bytes.
  img.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, img.rgba.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << png.message;
    img.rgba.clear();
  }
  png_image_free(&png);
  return img;
}

struct Sound {
  SF_INFO info{};
  std::vector<float> samples;
};

Sound ReadSound(const fs::path& path) {
  Sound s;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &s.info);
  if (!f) {
    // With a null handle, sf_strerror reports the error of the last failed sf_open.
    ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
    return s;
  }
  // Samples are interleaved, so the buffer holds frames times channels floats.
  s.samples.resize(size_t(s.info.frames) * s.info.channels);
  EXPECT_EQ(sf_readf_float(f, s.samples.data(), s.info.frames), s.info.frames) << path;
  sf_close(f);
  return s;
}

// ---- sprites ----

struct SpriteCase {
  const char* name;
  unsigned width, height;
  bool translucent;  // false: an opaque tile
};

void PrintTo(const SpriteCase& c, std::ostream* os) { *os << c.name; }

class SpriteTest : public ::testing::TestWithParam<SpriteCase> {};

TEST_P(SpriteTest, DecodesWithExpectedSizeAndAlpha) {
  const SpriteCase& c = GetParam();
  Image img = ReadPng(Output(c.name));
  ASSERT_FALSE(img.rgba.empty());
  EXPECT_EQ(img.width, c.width);
  EXPECT_EQ(img.height, c.height);
  EXPECT_TRUE(img.has_alpha) << "stored without an alpha channel";
  size_t transparent = 0, opaque = 0, visible = 0;
  for (unsigned y = 0; y < img.height; ++y) {
    for (unsigned x = 0; x < img.width; ++x) {
      unsigned char a = img.At(x, y, 3);
      transparent += a == 0;
      opaque += a == 255;
      visible += a > 0;
    }
  }
  const size_t pixels = size_t(img.width) * img.height;
  if (c.translucent) {
    EXPECT_GT(transparent, 0u) << "a sprite needs transparent surroundings";
    // More than a tenth of the pixels must show something: for the 32x48 lantern, over 153 of its
    // 1536 pixels.
    EXPECT_GT(visible, pixels / 10) << "the sprite is (nearly) empty";
  } else {
    EXPECT_EQ(opaque, pixels) << "a ground tile must be fully opaque";
  }
}

// Each test gets the file name up to its first dot as its name, e.g. "lantern_unlit".
INSTANTIATE_TEST_SUITE_P(All, SpriteTest,
                         ::testing::Values(SpriteCase{"mira.png", 192, 48, true},
                                           SpriteCase{"lantern_unlit.png", 32, 48, true},
                                           SpriteCase{"lantern_lit.png", 32, 48, true},
                                           SpriteCase{"glow.png", 128, 128, true},
                                           SpriteCase{"tree.png", 48, 48, true},
                                           SpriteCase{"rock.png", 48, 48, true},
                                           SpriteCase{"ground.png", 64, 64, false},
                                           SpriteCase{"title.png", 256, 128, true}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           return n.substr(0, n.find('.'));
                         });

TEST(Sprites, MiraFramesAreDistinctAndInsideTheirCells) {
  Image img = ReadPng(Output("mira.png"));
  // 192 is four 48-pixel-wide cells side by side; each frame's cell is copied into its own byte
  // vector, RGBA included.
  ASSERT_EQ(img.width, 192u);
  std::vector<std::vector<unsigned char>> frames(4);
  for (unsigned f = 0; f < 4; ++f) {
    for (unsigned y = 0; y < 48; ++y) {
      // Nothing may touch a cell's left or right edge, or it would bleed into the neighbouring frame.
      EXPECT_EQ(img.At(f * 48, y, 3), 0) << "frame " << f << " row " << y;
      EXPECT_EQ(img.At(f * 48 + 47, y, 3), 0) << "frame " << f << " row " << y;
      for (unsigned x = 0; x < 48; ++x)
        for (int ch = 0; ch < 4; ++ch) frames[f].push_back(img.At(f * 48 + x, y, ch));
    }
  }
  // All six pairs of frames are compared, so any two identical frames fail.
  for (unsigned a = 0; a < 4; ++a)
    for (unsigned b = a + 1; b < 4; ++b) EXPECT_NE(frames[a], frames[b]) << "frames " << a << " and " << b;
}

TEST(Sprites, GlowIsWhiteFallingToNothingAtTheEdge) {
  Image img = ReadPng(Output("glow.png"));
  ASSERT_EQ(img.width, 128u);
  for (unsigned y = 0; y < 128; ++y)
    for (unsigned x = 0; x < 128; ++x)
      for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(img.At(x, y, ch), 255) << x << "," << y;
  EXPECT_GE(img.At(64, 64, 3), 250);
  for (unsigned i = 0; i < 128; ++i) {
    // Only the top row and left column are checked for full transparency; column and row 127 are
    // not.
    EXPECT_EQ(img.At(i, 0, 3), 0);
    EXPECT_EQ(img.At(0, i, 3), 0);
  }
  // Alpha never rises going outwards along a row from the centre.
  for (unsigned x = 65; x < 128; ++x) EXPECT_LE(img.At(x, 64, 3), img.At(x - 1, 64, 3)) << x;
}

TEST(Sprites, GroundTilesSeamlessly) {
  Image img = ReadPng(Output("ground.png"));
  ASSERT_EQ(img.width, 64u);
  // The step across the wrap-around edge should look like any step inside the tile.
  auto step = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
    double d = 0;
    // The step is the sum of absolute RGB differences between two pixels, with alpha ignored.
    for (int ch = 0; ch < 3; ++ch) d += std::abs(int(img.At(x0, y0, ch)) - int(img.At(x1, y1, ch)));
    return d;
  };
  double inside = 0, across_x = 0, across_y = 0;
  for (unsigned i = 0; i < 64; ++i) {
    across_x += step(63, i, 0, i);
    across_y += step(i, 63, i, 0);
    // Each row adds its average step (the sum over 63 steps divided by 63), so `inside` sums 64
    // averages, on the same scale as the 64 single wrap-around steps. The horizontal average also
    // serves as the yardstick for `across_y`.
    for (unsigned x = 1; x < 64; ++x) inside += step(x - 1, i, x, i) / 63.0;
  }
  EXPECT_LT(across_x, 2.0 * inside);
  EXPECT_LT(across_y, 2.0 * inside);
}

// ---- sounds ----

struct SoundCase {
  const char* name;
  int format;
  double min_seconds, max_seconds;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class SoundTest : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundTest, DecodesWithExpectedFormatAndDuration) {
  const SoundCase& c = GetParam();
  Sound s = ReadSound(Output(c.name));
  ASSERT_FALSE(s.samples.empty());
  EXPECT_EQ(s.info.format, c.format);
  EXPECT_EQ(s.info.samplerate, 44100);
  EXPECT_EQ(s.info.channels, 1);
  // For example, 22050 frames at 44100 Hz give 0.5 seconds.
  const double seconds = double(s.info.frames) / s.info.samplerate;
  EXPECT_GE(seconds, c.min_seconds);
  EXPECT_LE(seconds, c.max_seconds);
  float peak = 0;
  double energy = 0;
  for (float v : s.samples) {
    peak = std::max(peak, std::fabs(v));
    energy += double(v) * v;
  }
  // The earlier ASSERT_FALSE guarantees samples exist, so this never divides by zero.
  const double rms = std::sqrt(energy / s.samples.size());
  EXPECT_GT(peak, 0.3f) << "too quiet";
  EXPECT_LE(peak, 1.0f);
  EXPECT_GT(rms, 0.02) << "nearly silent";
}

INSTANTIATE_TEST_SUITE_P(All, SoundTest,
                         ::testing::Values(SoundCase{"light.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5, 2.0},
                                           SoundCase{"step.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.05, 0.4},
                                           SoundCase{"click.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.02, 0.2},
                                           SoundCase{"wrong.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.2, 1.0},
                                           SoundCase{"music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 8.0, 16.0},
                                           SoundCase{"finish.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1.0, 5.0}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           return n.substr(0, n.find('.'));
                         });

TEST(Sounds, MusicLoopsWithoutAJump) {
  Sound s = ReadSound(Output("music.ogg"));
  ASSERT_GT(s.samples.size(), 1000u);
  double mean_step = 0;
  // The file is mono (checked above), so neighbouring samples are neighbouring in time.
  for (size_t i = 1; i < s.samples.size(); ++i) mean_step += std::fabs(s.samples[i] - s.samples[i - 1]);
  mean_step /= s.samples.size() - 1;
  const double seam = std::fabs(s.samples.front() - s.samples.back());
  // The seam may be at most four typical steps, plus 0.01 of slack for a very quiet track.
  EXPECT_LT(seam, 4 * mean_step + 0.01) << "the end does not flow into the start";
  // The loop starts mid-sound (the last bar's notes ring on into the first), not from silence.
  float head = 0;
  // 441 samples are the first 10 ms at 44100 Hz; the ASSERT_GT above keeps the index in range.
  for (size_t i = 0; i < 441; ++i) head = std::max(head, std::fabs(s.samples[i]));
  EXPECT_GT(head, 0.01f);
}

// ---- repeatability and errors ----

const char* const kAllFiles[] = {"mira.png",  "lantern_unlit.png", "lantern_lit.png", "glow.png",  "tree.png",
                                 "rock.png",  "ground.png",        "title.png",       "light.wav", "step.wav",
                                 "click.wav", "wrong.wav",         "music.ogg",       "finish.ogg"};

TEST(Repeatability, TwoRunsGiveIdenticalOutput) {
  for (const char* name : kAllFiles) {
    // The first pass through this loop is where run 1 is made.
    const fs::path a = Runs::Get(0) / name, b = Runs::Get(1) / name;
    if (fs::path(name).extension() == ".ogg") {
      // The Ogg container draws a fresh stream serial number each time; the audio itself must match.
      EXPECT_EQ(ReadSound(a).samples, ReadSound(b).samples) << name;
    } else {
      const std::string bytes = ReadFile(a);
      EXPECT_FALSE(bytes.empty()) << name;
      EXPECT_EQ(bytes, ReadFile(b)) << name;
    }
  }
  // Only the listed files are written: no partial files are left behind.
  EXPECT_EQ(size_t(std::distance(fs::directory_iterator(Runs::Get(0)), {})), std::size(kAllFiles));
}

struct FailureCase {
  const char* what;
  const char* named;    // the file the message must name
  const char* blocker;  // if set, a folder of this name is made in the output folder, so the file cannot be put there
  int max_file_kib;     // if set, files may not grow past this size: writing fails midway, as on a full disk
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, NamesTheFileAndExitsWithOne) {
  const FailureCase& c = GetParam();
  // Each failure case gets its own fresh folder instead of the shared runs, since it is meant to
  // break.
  const fs::path dir = MakeTempDir("fail"), out = dir / "out";
  fs::create_directories(out);
  // A directory, made non-empty by "inside", occupies the path where the named file must end up.
  if (c.blocker) fs::create_directories(out / c.blocker / "inside");
  // With a file size limit, SIGXFSZ is ignored so an oversized write fails with EFBIG instead of killing.
  const std::string setup =
      c.max_file_kib ? "trap '' XFSZ; ulimit -f " + std::to_string(c.max_file_kib) + ";" : std::string();
  RunResult r = RunGenerator(Quote(out.string()), dir, setup);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // The message must quote the full path of the failing file in single quotes after "cannot
  // write".
  EXPECT_NE(r.err.find("cannot write '" + (out / c.named).string() + "'"), std::string::npos) << r.err;
  // No entry whose name contains ".part" anywhere may remain after the failure.
  for (const auto& entry : fs::directory_iterator(out)) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << "left behind: " << entry.path();
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(All, FailureTest,
                         ::testing::Values(FailureCase{"png_encoder", "mira.png", nullptr, 4},
                                           FailureCase{"wav_encoder", "light.wav", nullptr, 100},
                                           FailureCase{"png_rename", "tree.png", "tree.png", 0},
                                           FailureCase{"ogg_rename", "music.ogg", "music.ogg", 0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(Failure, FolderThatCannotBeMade) {
  const fs::path dir = MakeTempDir("nofolder");
  // A plain file stands where a folder is needed, so the target below it can never be created.
  std::ofstream(dir / "plain-file") << "x";
  const fs::path target = dir / "plain-file" / "assets";
  RunResult r = RunGenerator(Quote(target.string()), dir);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(target.string()), std::string::npos) << r.err;
  fs::remove_all(dir);
}

TEST(Failure, WrongArgumentsPrintUsage) {
  const fs::path dir = MakeTempDir("usage");
  // Both zero arguments and two arguments are wrong counts and must give exit code 2 plus the
  // usage line.
  for (const std::string& args : {std::string(""), std::string("a b")}) {
    RunResult r = RunGenerator(args, dir);
    EXPECT_EQ(r.exit_code, 2) << args;
    EXPECT_NE(r.err.find("usage: holloway-assetgen FOLDER"), std::string::npos) << r.err;
  }
  fs::remove_all(dir);
}

}  // namespace
