// Shared helpers of the library's tests.
#include "support.h"

#include <cstdlib>

#include <GL/gl.h>

namespace {
// The vector is a function-local static, so it exists before the first sink call; each LogCapture
// clears it, and CaptureSink appends every text in the order the log delivers it.
std::vector<std::string>& captured() {
  static std::vector<std::string> texts;
  return texts;
}
void CaptureSink(const std::string& text) { captured().push_back(text); }
}  // namespace

// The font is loaded only on the first call; later calls return the same pointer, so a failed load
// stays nullptr for the rest of the process and is not retried.
Font* TestFont() {
  static Font* font = [] {
    InputStream stream(QUARN_TEST_FONT);
    return Font::Load(&stream);
  }();
  return font;
}

// Clearing the old texts and every sink before adding CaptureSink makes Text() hold only what is
// logged while this object lives. The destructor then drops all sinks, including any the test
// added after this.
LogCapture::LogCapture() {
  captured().clear();
  ClearLogSinks();
  LogToFunction(CaptureSink, false);
}

LogCapture::~LogCapture() { ClearLogSinks(); }

std::string LogCapture::Text() const {
  std::string all;
  for (const std::string& text : captured()) all += text;
  return all;
}

// Reads the back buffer, which GL returns bottom row first; At turns y around. Pack alignment 1
// keeps the rows tightly packed at width * 4 bytes.
Picture Picture::Capture() {
  Picture picture;
  picture.width = window()->GetWidth();
  picture.height = window()->GetHeight();
  picture.rgba_.assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba_.data());
  return picture;
}

// y counts from the top, so with height 480 the call At(0, 0) reads row 479 of the buffer. x and y
// must lie inside the picture.
Rgba Picture::At(int x, int y) const {
  const unsigned char* p = &rgba_[(static_cast<size_t>(height - 1 - y) * width + x) * 4];  // GL rows go up
  return Rgba{p[0], p[1], p[2], p[3]};
}

// Alpha is not compared, and the tolerance is inclusive: with tolerance 2, a red of 130 matches
// 128.
bool IsColor(Rgba p, int r, int g, int b, int tolerance) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

// The window is created by the first test only; later tests reuse it. The test font must load
// before the default frame style is set up.
void WindowTest::SetUp() {
  ASSERT_NE(TestFont(), nullptr) << "test font " << QUARN_TEST_FONT;
  InitDefaultFrameStyle(TestFont());
  if (!window()->IsCreated()) {
    QuarnWindowSettings settings;
    settings.resizable = false;
    window()->SetTitle("quarn window test");
    ASSERT_TRUE(window()->Create(kWidth, kHeight, false, settings)) << "no X display? DISPLAY must be set";
  }
}

// Only frames added through Add are detached, and they are not deleted.
void WindowTest::TearDown() {
  for (ListId id : added_) root()->RemoveChildNoDelete(id);
  added_.clear();
}

ListId WindowTest::Add(QuarnFrame* frame, float x, float y, float hjust, float vjust, int depth) {
  ListId id = root()->AddChild(frame, x, y, hjust, vjust, depth);
  added_.push_back(id);
  return id;
}

Picture WindowTest::Draw() {
  window()->RenderFrames();
  return Picture::Capture();
}

#include <zlib.h>

// compressBound gives the worst-case size; compress writes the real length back into size, and the
// buffer shrinks to it.
Bytes Deflate(const Bytes& raw) {
  uLongf size = compressBound(raw.size());
  Bytes out(size);
  compress(out.data(), &size, raw.data(), raw.size());
  out.resize(size);
  return out;
}

// A chunk is a big-endian length, the type, the data, then a CRC over type and data but not
// length, so an empty IEND chunk is 12 bytes.
Bytes PngChunk(const std::string& type, const Bytes& data) {
  Bytes chunk;
  uint32_t length = static_cast<uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<unsigned char>(length >> shift));
  chunk.insert(chunk.end(), type.begin(), type.end());
  chunk.insert(chunk.end(), data.begin(), data.end());
  uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<unsigned char>(crc >> shift));
  return chunk;
}

// The 13 IHDR bytes are width and height big-endian, bit depth, colour type, then compression,
// filter and interlace methods, all 0.
Bytes PngIhdr(int width, int height, int bit_depth, int color_type) {
  Bytes data;
  for (uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<unsigned char>(v >> shift));
  data.insert(data.end(), {static_cast<unsigned char>(bit_depth), static_cast<unsigned char>(color_type), 0, 0, 0});
  return PngChunk("IHDR", data);
}

// Each row gets filter byte 0 in front, so rows must already hold raw pixel bytes of the right
// length. PLTE, when given, goes before the single IDAT chunk.
Bytes MakePng(int width, int height, int bit_depth, int color_type, const std::vector<Bytes>& rows,
              const Bytes& palette) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr = PngIhdr(width, height, bit_depth, color_type);
  file.insert(file.end(), ihdr.begin(), ihdr.end());
  if (!palette.empty()) {
    Bytes plte = PngChunk("PLTE", palette);
    file.insert(file.end(), plte.begin(), plte.end());
  }
  Bytes raw;
  for (const Bytes& row : rows) {
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  Bytes idat = PngChunk("IDAT", Deflate(raw)), iend = PngChunk("IEND", {});
  file.insert(file.end(), idat.begin(), idat.end());
  file.insert(file.end(), iend.begin(), iend.end());
  return file;
}

InputStream StreamOf(const Bytes& bytes, const std::string& name) { return InputStream::FromBytes(name, bytes); }

#include <sndfile.h>

#include <cmath>
#include <cstring>

namespace {
// Writes the low byte first; with bytes = 2, only the low 16 bits of value are written.
void PutLe(Bytes* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// An in-memory file for libsndfile's virtual I/O; writes grow bytes, and position may pass the
// end.
struct MemoryFile {
  Bytes bytes;
  sf_count_t position = 0;
};
sf_count_t MemLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  MemoryFile* f = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? MemLength(user) : 0;
  f->position = base + offset;
  return f->position;
}
// Reads are clamped to the bytes left, so a read at or past the end returns 0.
sf_count_t MemRead(void* dst, sf_count_t count, void* user) {
  MemoryFile* f = static_cast<MemoryFile*>(user);
  sf_count_t left = std::max<sf_count_t>(0, MemLength(user) - f->position);
  count = std::min(count, left);
  std::memcpy(dst, f->bytes.data() + f->position, static_cast<size_t>(count));
  f->position += count;
  return count;
}
// Writing past the end first grows the vector, and resize fills any gap with zero bytes.
sf_count_t MemWrite(const void* src, sf_count_t count, void* user) {
  MemoryFile* f = static_cast<MemoryFile*>(user);
  if (f->bytes.size() < static_cast<size_t>(f->position + count)) f->bytes.resize(static_cast<size_t>(f->position + count));
  std::memcpy(f->bytes.data() + f->position, src, static_cast<size_t>(count));
  f->position += count;
  return count;
}
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// Amplitude 12000 fits a short; the phase moves one radian per channel, so the channels differ.
short Wave(int frame, int channel) {
  return static_cast<short>(12000 * std::sin(0.05 * frame + channel));
}
}  // namespace

// A 44-byte header; the RIFF size 36 + data equals the file size minus 8. For 2 channels and 1000
// frames: data 4000 bytes, file 4044.
Bytes MakeWav(int channels, int rate, int frames) {
  Bytes out;
  uint32_t data_bytes = static_cast<uint32_t>(frames * channels * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  PutLe(&out, 36 + data_bytes, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(&out, 16, 4);
  PutLe(&out, 1, 2);  // PCM
  // The channel count sits at byte 22 and the fmt length at byte 16, offsets the damaged-file
  // tests overwrite.
  PutLe(&out, static_cast<uint32_t>(channels), 2);
  PutLe(&out, static_cast<uint32_t>(rate), 4);
  PutLe(&out, static_cast<uint32_t>(rate * channels * 2), 4);
  PutLe(&out, static_cast<uint32_t>(channels * 2), 2);
  PutLe(&out, 16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLe(&out, data_bytes, 4);
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) PutLe(&out, static_cast<uint16_t>(Wave(f, c)), 2);
  return out;
}

Bytes MakeOgg(int channels, int rate, int frames) {
  MemoryFile file;
  SF_VIRTUAL_IO io = {MemLength, MemSeek, MemRead, MemWrite, MemTell};
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.channels = channels;
  info.samplerate = rate;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  // Returns empty bytes if libsndfile cannot open an Ogg Vorbis writer; callers check for this.
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (!sf) return {};
  std::vector<short> samples;
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) samples.push_back(Wave(f, c));
  sf_writef_short(sf, samples.data(), frames);
  // sf_close flushes the last Ogg pages, so the bytes are complete only after it.
  sf_close(sf);
  return file.bytes;
}
