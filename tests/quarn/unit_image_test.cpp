// PNG decoding on files the tests make: every colour type to RGBA, and damaged files refused.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "support.h"

namespace {

// Reads the whole file into bytes. A file that cannot be opened gives an empty vector, because the
// stream iterator then starts at its end.
Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Finds pixel (x, y) in rows packed at four bytes a pixel. The size_t cast keeps y times width out
// of int arithmetic. In a 3-wide image, (1, 1) starts at byte (1 * 3 + 1) * 4 = 16.
Bytes PixelAt(const Image& image, int x, int y) {
  const unsigned char* p = image.GetPixels() + (static_cast<size_t>(y) * image.GetWidth() + x) * 4;
  return Bytes(p, p + 4);
}

TEST(ImageLoad, DecodesRgbaExactlyWithRowsFromTheTop) {
  // Colour type 6 at 8 bits is RGBA, so each row holds 3 * 4 = 12 bytes. The two rows differ, so a
  // flipped row order would show in the checks.
  Bytes file = MakePng(3, 2, 8, 6, {{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128},
                                    {1, 2, 3, 4, 10, 20, 30, 40, 200, 201, 202, 0}});
  InputStream stream = StreamOf(file);
  std::unique_ptr<Image> image(Image::Load(&stream));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 3);
  EXPECT_EQ(image->GetHeight(), 2);
  EXPECT_EQ(PixelAt(*image, 0, 0), (Bytes{255, 0, 0, 255}));
  // Blue stays 255 beside an alpha of 128, so colours come back as stored and are not multiplied
  // by alpha.
  EXPECT_EQ(PixelAt(*image, 2, 0), (Bytes{0, 0, 255, 128}));
  EXPECT_EQ(PixelAt(*image, 1, 1), (Bytes{10, 20, 30, 40}));
}

TEST(ImageLoad, EveryColourTypeBecomesRgba) {
  struct Case {
    const char* name;
    int bit_depth, color_type;
    Bytes row, palette;
    Bytes first_pixel;
  };
  // Each case is one row two pixels wide, and first_pixel is what pixel (0, 0) must become. For
  // gray 1, byte 0x80 sets the top bit, so the first pixel is 1, which scales to 255. For rgb 16,
  // the channels 0xffff, 0x0000 and 0xffff become 255, 0 and 255. For palette, index 1 picks the
  // second triple, and alpha is 255 without a tRNS chunk.
  const std::vector<Case> cases = {
      {"gray 8", 8, 0, {0x80, 0x00}, {}, {0x80, 0x80, 0x80, 255}},
      {"gray 1", 1, 0, {0x80}, {}, {255, 255, 255, 255}},
      {"gray + alpha", 8, 4, {0x40, 0xff, 0, 0}, {}, {0x40, 0x40, 0x40, 255}},
      {"rgb 8", 8, 2, {9, 99, 199, 0, 0, 0}, {}, {9, 99, 199, 255}},
      {"palette", 8, 3, {1, 0}, {0, 0, 0, 12, 34, 56}, {12, 34, 56, 255}},
      {"rgb 16", 16, 2, {0xff, 0xff, 0, 0, 0xff, 0xff, 0, 0, 0, 0, 0, 0}, {}, {255, 0, 255, 255}},
  };
  // The ASSERT ends the test at the first case that gives no image, since a null image cannot be
  // read.
  for (const Case& c : cases) {
    InputStream stream = StreamOf(MakePng(2, 1, c.bit_depth, c.color_type, {c.row}, c.palette));
    std::unique_ptr<Image> image(Image::Load(&stream));
    ASSERT_NE(image, nullptr) << c.name;
    EXPECT_EQ(PixelAt(*image, 0, 0), c.first_pixel) << c.name;
  }
}

TEST(ImageLoad, MissingOrDamagedFilesGiveNoImage) {
  // A 16 x 16 RGBA image has 16 * 4 = 64 bytes a row.
  std::vector<Bytes> rows(16, Bytes(16 * 4, 0x7f));
  for (int y = 0; y < 16; ++y) rows[y][y * 4] = static_cast<unsigned char>(y * 13);  // not too compressible
  const Bytes good = MakePng(16, 16, 8, 6, rows);
  // The first eight bytes of a PNG are its signature. The lambda below puts them in front of
  // hand-built chunk lists.
  const Bytes signature(good.begin(), good.begin() + 8);
  auto with = [&](std::initializer_list<Bytes> chunks) {
    Bytes file = signature;
    for (const Bytes& chunk : chunks) file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
  };
  Bytes idat_crc = good;
  idat_crc[good.size() - 12 - 5] ^= 0x01;  // last byte of the IDAT's CRC
  Bytes ihdr_crc = good;
  // The signature takes 8 bytes, the IHDR length and type 8 more, and its data 13, so offset 29 is
  // the first byte of the IHDR's CRC.
  ihdr_crc[8 + 8 + 13] ^= 0x40;
  Bytes bad_signature = good;
  // Changing the second byte means the file no longer starts as a PNG.
  bad_signature[1] = 'Q';
  Bytes raw_rows;
  // Rebuilds the scanlines as PNG compresses them, with a filter byte 0 before each row: 16 * (1 +
  // 64) = 1040 bytes.
  for (const Bytes& row : rows) {
    raw_rows.push_back(0);
    raw_rows.insert(raw_rows.end(), row.begin(), row.end());
  }
  Bytes bad_deflate = Deflate(raw_rows);
  // Starting at index 2 leaves the first two bytes, the zlib header of IDAT data, untouched, so
  // the damage lies in the compressed stream itself.
  for (size_t i = 2; i < bad_deflate.size(); i += 3) bad_deflate[i] ^= 0x5a;  // broken data, correct CRC
  // Only the first 520 of the 1040 raw bytes are compressed. The stream inflates correctly but
  // runs out of rows.
  Bytes short_data = Deflate(Bytes(raw_rows.begin(), raw_rows.begin() + raw_rows.size() / 2));
  const Bytes iend = PngChunk("IEND", {});

  // Every case must give no image and a log line naming the file. "huge claim" announces 16000 x
  // 16000 RGBA, about a gigabyte, while the data covers 16 rows.
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}},
      {"signature only", signature},
      {"bad signature", bad_signature},
      {"IHDR CRC", ihdr_crc},
      {"IDAT CRC", idat_crc},
      {"corrupt deflate data", with({PngIhdr(16, 16, 8, 6), PngChunk("IDAT", bad_deflate), iend})},
      {"too little image data", with({PngIhdr(16, 16, 8, 6), PngChunk("IDAT", short_data), iend})},
      {"no IDAT", with({PngIhdr(16, 16, 8, 6), iend})},
      {"zero width", with({PngIhdr(0, 16, 8, 6), PngChunk("IDAT", Deflate(raw_rows)), iend})},
      {"bad colour type", with({PngIhdr(16, 16, 8, 5), PngChunk("IDAT", Deflate(raw_rows)), iend})},
      {"palette without PLTE", with({PngIhdr(16, 16, 8, 3), PngChunk("IDAT", Deflate(raw_rows)), iend})},
      {"huge claim, tiny data", with({PngIhdr(16000, 16000, 8, 6), PngChunk("IDAT", Deflate(raw_rows)), iend})},
      {"wider than allowed", with({PngIhdr(Image::kMaxSide + 1, 1, 1, 0), PngChunk("IDAT", Deflate(Bytes(3000))), iend})},
  };
  // IEND has a 4-byte length, a 4-byte type, no data and a 4-byte CRC, so it is 12 bytes and
  // idat_end is where the IDAT chunk stops.
  const size_t idat_end = good.size() - 12;  // IEND is the last 12 bytes
  // At 12 the file ends before the IHDR type, and 33 = 8 + 25 ends right after IHDR. 40 falls
  // inside the IDAT's type and 50 inside its data. idat_end - 8 is still in the data, and idat_end
  // - 1 lacks the last CRC byte.
  for (size_t cut : {size_t{12}, size_t{33}, size_t{40}, size_t{50}, idat_end / 2, idat_end - 8, idat_end - 1})
    cases.emplace_back("cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + cut));

  // The undamaged base loads, so each failure below comes from its own damage.
  InputStream intact = StreamOf(good);
  ASSERT_NE(std::unique_ptr<Image>(Image::Load(&intact)), nullptr) << "the undamaged file loads";
  for (const auto& [name, bytes] : cases) {
    // A fresh capture per case means the file-name check sees only this case's messages.
    LogCapture log;
    InputStream stream = StreamOf(bytes, "damaged.png");
    EXPECT_EQ(std::unique_ptr<Image>(Image::Load(&stream)), nullptr) << name;
    EXPECT_NE(log.Text().find("damaged.png"), std::string::npos) << name << ": the log names the file";
  }
  // A null stream gives no image, and so does a stream on a path that does not exist.
  EXPECT_EQ(Image::Load(nullptr), nullptr);
  InputStream missing("/nonexistent/quarn/missing.png");
  EXPECT_EQ(Image::Load(&missing), nullptr);
}

// An image larger than the limit is refused naming its size and the limit, and the caller learns both
// (a texture's message is worded from them); a damaged file gives its reason.
TEST(ImageLoad, ATooLargeImageNamesItsSizeAndTheLimit) {
  LogCapture log;
  // The expected texts below make this 17000 x 1 against a limit of 16384. At one bit a pixel,
  // 17000 pixels fill 2125 bytes, and the row gets 2126.
  InputStream wide = StreamOf(MakePng(Image::kMaxSide + 616, 1, 1, 0, {Bytes((Image::kMaxSide + 616) / 8 + 1, 0)}),
                              "data/sky.png");
  // When Load fails, failure receives the width, the height and the reason text.
  ImageFailure failure;
  EXPECT_EQ(std::unique_ptr<Image>(Image::Load(&wide, &failure)), nullptr);
  EXPECT_EQ(failure.width, 17000);
  EXPECT_EQ(failure.height, 1);
  EXPECT_EQ(failure.why, "is 17000 x 1 pixels, larger than an image may be (16384 pixels a side at most)");
  EXPECT_NE(log.Text().find("data/sky.png is 17000 x 1 pixels, larger than an image may be (16384 pixels"),
            std::string::npos)
      << log.Text();
  Bytes damaged = MakePng(2, 2, 8, 6, {Bytes(8, 1), Bytes(8, 2)});
  damaged[damaged.size() - 12 - 5] ^= 0x01;  // the IDAT's CRC
  InputStream stream = StreamOf(damaged, "data/bad.png");
  ImageFailure bad;
  EXPECT_EQ(std::unique_ptr<Image>(Image::Load(&stream, &bad)), nullptr);
  // rfind from position 0 only checks that why starts with this prefix. The reason inside the
  // parentheses is left open.
  EXPECT_EQ(bad.why.rfind("is a damaged PNG image (", 0), 0u) << bad.why;
}

// A file that is not a PNG at all says why in the user's terms (empty, another format renamed to .png), not
// in libpng's ("png_image_begin_read_from_memory: Not a PNG file").
TEST(ImageLoad, AFileThatIsNoPngSaysWhatItIs) {
  using namespace std::string_literals;  // the files hold zero bytes
  // Each pair is file contents and the exact reason expected. The std::string literals keep
  // embedded zero bytes that would end a plain char literal.
  const std::pair<std::string, std::string> cases[] = {
      {""s, "is empty (0 bytes), not a PNG image"},
      {"\xff\xd8\xff\xe0\x00\x10JFIF"s, "is a JPEG image, not a PNG: save it as PNG (renaming it is not enough)"},
      {"GIF89a\x02\x00"s, "is a GIF image, not a PNG: save it as PNG (renaming it is not enough)"},
      {"BM\x3a\x00\x00\x00"s, "is a BMP image, not a PNG: save it as PNG (renaming it is not enough)"},
      {"RIFF\x10\x00\x00\x00WEBPVP8 "s, "is a WebP image, not a PNG: save it as PNG (renaming it is not enough)"},
      {"RIFF"s, "is not a PNG image (it does not start as one)"},
      {"hello"s, "is not a PNG image (it does not start as one)"},
  };
  for (const auto& [bytes, why] : cases) {
    LogCapture log;
    InputStream stream = StreamOf(Bytes(bytes.begin(), bytes.end()), "data/hero.png");
    ImageFailure failure;
    EXPECT_EQ(std::unique_ptr<Image>(Image::Load(&stream, &failure)), nullptr) << why;
    EXPECT_EQ(failure.why, why);
    // The log line is the file name, a space, then the same reason.
    EXPECT_NE(log.Text().find("data/hero.png " + why), std::string::npos) << log.Text();
  }
}

// Chunks that do not change the pixels (texts, times, private ones) are not decoded; those that do
// still apply, and an unknown critical chunk still makes the file undecodable.
TEST(ImageLoad, OnlyChunksThatChangePixelsAreRead) {
  // The eight-byte PNG signature, written out so chunk lists can be built without a generated
  // file.
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto file = [&](std::initializer_list<Bytes> chunks) {
    Bytes bytes = signature;
    for (const Bytes& chunk : chunks) bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return bytes;
  };
  const Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
  const Bytes idat = PngChunk("IDAT", Deflate({0, 1, 0}));  // one row: filter 0, indices 1 and 0
  const Bytes iend = PngChunk("IEND", {});
  // A two-pixel palette image: PLTE entry 0 is black and entry 1 is 12, 34, 56.
  const Bytes ihdr = PngIhdr(2, 1, 8, 3), plte = PngChunk("PLTE", {0, 0, 0, 12, 34, 56});
  const Bytes trns = PngChunk("tRNS", {255, 7});  // palette entry 1 is almost transparent

  // The ancillary chunks before and after IDAT must be passed over, while tRNS, among them, must
  // still apply.
  InputStream skipped = StreamOf(file({ihdr, PngChunk("tEXt", text), plte, PngChunk("tIME", Bytes(7, 1)), trns,
                                       PngChunk("prVt", Bytes(100, 9)), idat, PngChunk("zTXt", text), iend}));
  std::unique_ptr<Image> image(Image::Load(&skipped));
  ASSERT_NE(image, nullptr);
  // The colour comes from PLTE entry 1 and the alpha from tRNS entry 1, so both chunks took effect
  // despite the skipped chunks around them.
  EXPECT_EQ(PixelAt(*image, 0, 0), (Bytes{12, 34, 56, 7}));

  LogCapture log;
  // In PNG an upper-case first letter marks a chunk as critical, and a decoder may not skip an
  // unknown critical chunk.
  InputStream critical = StreamOf(file({ihdr, plte, PngChunk("ABCD", Bytes(4, 0)), idat, iend}), "critical.png");
  EXPECT_EQ(std::unique_ptr<Image>(Image::Load(&critical)), nullptr);
  EXPECT_NE(log.Text().find("critical.png"), std::string::npos);
}

// A tiny file whose chunk header announces a huge chunk is damaged, and costs no memory for the claim
// (libpng allocates what a text chunk announces). Run in a child, whose peak memory is its own.
void LoadClaimsAndExit() {
  // Exit codes tell the parent which check failed: 2 for a fixture of the wrong size, 3 for a file
  // that loaded, 4 for memory growth.
  const Bytes fixture = ReadFileBytes(QUARN_TEST_FILES "/huge_text_chunk.png");
  if (fixture.size() != 100) std::_Exit(2);
  std::vector<Bytes> files = {fixture};
  for (const char* type : {"zTXt", "iTXt", "iCCP", "prVt", "IDAT"}) {
    Bytes claim = fixture;
    // After the 8-byte signature and a 25-byte IHDR, byte 37 is where the next chunk's type
    // begins.
    std::copy(type, type + 4, claim.begin() + 37);  // the type of the announcing chunk
    files.push_back(claim);
  }
  // ru_maxrss is the process's peak resident size, so the difference is how far the peak rose
  // during the loads.
  rusage before = {}, after = {};
  getrusage(RUSAGE_SELF, &before);
  for (const Bytes& bytes : files) {
    InputStream stream = StreamOf(bytes, "claim.png");
    if (Image::Load(&stream) != nullptr) std::_Exit(3);
  }
  getrusage(RUSAGE_SELF, &after);
  // 64 * 1024 kilobytes allows the peak to grow by 64 MiB at most.
  std::_Exit(after.ru_maxrss - before.ru_maxrss < 64 * 1024 ? 0 : 4);  // kilobytes
}

TEST(ImageLoadDeathTest, ChunkLongerThanTheFileAllocatesNothing) {
  // EXPECT_EXIT runs the function in a child process. The child must exit with 0, and its stderr
  // must contain the refusal text, since no LogCapture replaces the default output there.
  EXPECT_EXIT(LoadClaimsAndExit(), testing::ExitedWithCode(0), "damaged PNG image");
}

TEST(TextureSize, InternalSidesArePowersOfTwo) {
  // Each side maps to the smallest power of two at least as large: 65 gives 128, 1000 gives 1024,
  // and 0 gives 1.
  const std::vector<std::pair<int, int>> cases = {{1, 1}, {2, 2}, {3, 4}, {64, 64}, {65, 128}, {1000, 1024}, {0, 1}};
  for (const auto& [side, internal] : cases) EXPECT_EQ(Texture::InternalSize(side), internal) << side;
}

TEST(TextureBindDeathTest, BindingATextureWithoutGlIdEndsTheProcess) {
  // A 2 x 2 image whose 16 bytes are all 255, opaque white.
  Image image(2, 2, Bytes(16, 255));
  Texture texture(&image, GL_LINEAR, GL_LINEAR);  // no window: no GL texture
  EXPECT_EQ(texture.GetId(), 0u);
  EXPECT_EQ(texture.GetWidth(), 2);
  // 2 is already a power of two, so the internal height stays 2.
  EXPECT_EQ(texture.GetInternalHeight(), 2);
  // EXPECT_DEATH runs Bind in a child, whose output must match an assertion message from
  // texture.cpp.
  EXPECT_DEATH(texture.Bind(), "Assertion failed at .*texture.cpp");
}

}  // namespace
