// Fuzz target: the PNG loader on arbitrary bytes. A file is either refused (null, one log line, a reason
// for the caller) or decoded into an image within the size limit whose every pixel can be read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "quarn/image.h"
#include "quarn/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silenceLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputStream stream = InputStream::FromBytes("fuzz.png", std::vector<unsigned char>(data, data + size));
  ImageFailure failure;
  std::unique_ptr<Image> image(Image::Load(&stream, &failure));
  if (!image) {
    if (failure.why.empty()) violated("a file refused without a reason", "");
    if (failure.width < 0 || failure.height < 0) violated("a refused file's size is negative", failure.why);
    return 0;
  }
  int width = image->GetWidth(), height = image->GetHeight();
  if (width < 1 || height < 1 || width > Image::kMaxSide || height > Image::kMaxSide) {
    violated("an image outside the size limit", std::to_string(width) + " x " + std::to_string(height) + " pixels");
  }
  const unsigned char* pixels = image->GetPixels();
  unsigned sum = 0;
  for (size_t i = 0, n = static_cast<size_t>(width) * height * 4; i < n; ++i) sum += pixels[i];
  volatile unsigned sink = sum;  // every pixel is read (the sanitizer checks the buffer's extent)
  (void)sink;
  return 0;
}
