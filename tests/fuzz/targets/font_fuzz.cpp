// Fuzz target: the font loader (FreeType) on arbitrary bytes, and the measuring of texts with what it
// loaded. A file is either refused (null) or gives a font whose lines have a height and whose texts
// measure as the sum of their lines. (Drawing needs a GL context and is not covered here.)
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "quarn/font.h"
#include "quarn/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silenceLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputStream stream = InputStream::FromBytes("fuzz.font", std::vector<unsigned char>(data, data + size));
  std::unique_ptr<Font> font(Font::Load(&stream));
  if (!font) return 0;
  const std::string texts[] = {"A", "Aa \t\xe2\x98\x83!", "two\nlines\n", std::string("\xff\xfe\0z", 4)};
  for (int pixel_size : {1, 13, 100, Font::kMaxPixelSize + 1}) {
    const std::string at = "pixel size " + std::to_string(pixel_size);
    int line_height = font->GetLineHeight(pixel_size);
    font->GetAscent(pixel_size);
    if (line_height < 1) violated("a line height below one pixel", at);
    for (const std::string& text : texts) {
      int width = -1, height = -1;
      font->Measure(text, pixel_size, &width, &height);
      int lines = 1;
      for (char c : text) lines += c == '\n';
      if (width < 0) violated("a negative width", at);
      if (height != lines * line_height) violated("a height other than lines times the line height", at);
    }
  }
  return 0;
}
