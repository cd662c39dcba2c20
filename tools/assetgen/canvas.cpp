/*
 * Draws sprites on a floating-point canvas and writes them as PNG. Shapes are signed-distance
 * lambdas that combine through min and max; paints are lambdas from position to straight-alpha
 * colour. Fill samples every pixel centre, turns distance into coverage, scales the paint's alpha
 * by it and blends it source-over into a premultiplied RGBA buffer. WritePng undoes the
 * premultiplication, spreads colour into transparent pixels, rounds to 8 bits and writes through
 * libpng's simplified API into a temporary file that is renamed into place only after success. The
 * combinators capture shapes by value, so a composed shape stays usable after its parts go out of
 * scope.
 */
#include "canvas.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "files.h"

namespace assetgen {

Color Hex(unsigned rgb, float a) {
  // Hex(0xFF8000) gives r 1, g 128/255 ≈ 0.502, b 0.
  return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, a};
}

Color Mix(const Color& x, const Color& y, float t) {
  // t is not clamped, so values outside [0, 1] extrapolate.
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Channels are not clamped here and may pass 1; WritePng clamps them.
Color Scale(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
Color WithAlpha(const Color& c, float a) { return {c.r, c.g, c.b, a}; }

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

float SmoothStep(float e0, float e1, float x) {
  float t = Clamp01((x - e0) / (e1 - e0));
  // Cubic ease: t = 0.5 gives 0.5, and the slope is zero at both ends.
  return t * t * (3 - 2 * t);
}

Shape Circle(float cx, float cy, float r) {
  // A point 5 from the centre of a circle of radius 3 gives 2.
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Shape Ellipse(float cx, float cy, float rx, float ry) {
  // A close approximation of the true distance, exact on the axes.
  return [=](float x, float y) {
    float px = (x - cx) / rx, py = (y - cy) / ry;
    float k0 = std::hypot(px, py);
    float k1 = std::hypot(px / rx, py / ry);
    if (k1 < 1e-6f) return -std::min(rx, ry);
    // On an axis this is exact: at (cx + rx + 2, cy) it simplifies to 2. At the centre k1 is zero,
    // so the guard above returns the true depth, -min(rx, ry).
    return k0 * (k0 - 1.0f) / k1;
  };
}

Shape RoundBox(float cx, float cy, float half_w, float half_h, float radius) {
  return [=](float x, float y) {
    // q is how far the point lies beyond a box shrunk by radius; adding radius back afterwards
    // rounds the corners.
    float qx = std::fabs(x - cx) - half_w + radius, qy = std::fabs(y - cy) - half_h + radius;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    // Box half 10 by 5 with radius 0, point at cx + 13: q = (3, -5), outside 3, inside term 0,
    // distance 3.
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
  };
}

Shape Capsule(float ax, float ay, float bx, float by, float r) {
  return [=](float x, float y) {
    float pax = x - ax, pay = y - ay, bax = bx - ax, bay = by - ay;
    float len2 = bax * bax + bay * bay;
    // Projects onto the segment and clamps to its ends; a zero-length segment becomes a circle at
    // a.
    float h = len2 > 0 ? Clamp01((pax * bax + pay * bay) / len2) : 0.0f;
    return std::hypot(pax - bax * h, pay - bay * h) - r;
  };
}

Shape Polygon(std::vector<float> xy) {
  return [xy = std::move(xy)](float x, float y) {
    size_t n = xy.size() / 2;
    float d = 1e30f;
    bool inside = false;
    // j trails i, so the pairs cover every edge, including the closing edge from the last vertex
    // back to the first.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
      float ex = xj - xi, ey = yj - yi, wx = x - xi, wy = y - yi;
      float len2 = ex * ex + ey * ey;
      float h = len2 > 0 ? Clamp01((wx * ex + wy * ey) / len2) : 0.0f;
      d = std::min(d, std::hypot(wx - ex * h, wy - ey * h));
      // Even-odd crossing count along a ray towards +x; the first test skips horizontal edges, so
      // the division never meets yj == yi.
      if ((yi > y) != (yj > y) && x < xi + (y - yi) / (yj - yi) * (xj - xi)) inside = !inside;
    }
    // The sign comes from parity, not from edge direction, which is why any winding works.
    return inside ? -d : d;
  };
}

Shape Union(Shape a, Shape b) {
  return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

Shape SmoothUnion(Shape a, Shape b, float k) {
  return [=](float x, float y) {
    float da = a(x, y), db = b(x, y);
    float h = Clamp01(0.5f + 0.5f * (db - da) / k);
    // Where |da - db| >= k, h is 0 or 1 and the result is plain min; at da == db, h is 0.5 and the
    // result is da - k/4, filling the crease.
    return db + (da - db) * h - k * h * (1 - h);
  };
}

Shape Intersect(Shape a, Shape b) {
  return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

Shape Subtract(Shape a, Shape b) {
  // Inside a and outside b: negating b turns its inside into outside.
  return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

Shape Grow(Shape s, float by) {
  return [=](float x, float y) { return s(x, y) - by; };
}

Shape Moved(Shape s, float dx, float dy) {
  // Samples the shape at the inverse offset, which moves it by (dx, dy).
  return [=](float x, float y) { return s(x - dx, y - dy); };
}

Paint Solid(Color c) {
  return [=](float, float) { return c; };
}

Paint LinearGradient(float x0, float y0, Color c0, float x1, float y1, Color c1) {
  float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  // t is the projection onto the gradient axis: from (0,0) to (10,0), x = 5 gives t = 0.5.
  return [=](float x, float y) { return Mix(c0, c1, Clamp01(((x - x0) * dx + (y - y0) * dy) / len2)); };
}

Paint RadialGradient(float cx, float cy, float r, Color inner, Color outer) {
  return [=](float x, float y) { return Mix(inner, outer, Clamp01(std::hypot(x - cx, y - cy) / r)); };
}

Paint Dome(float cx, float cy, float rx, float ry, Color dark, Color base, Color light) {
  return [=](float x, float y) {
    float nx = (x - cx) / rx, ny = (y - cy) / ry;
    float r2 = std::min(nx * nx + ny * ny, 1.0f);
    // The ellipse is treated as a hemisphere; outside it r2 is clamped to 1, so nz is 0 and the
    // edge faces sideways.
    float nz = std::sqrt(1.0f - r2);
    // Light from the upper left and towards the viewer.
    float lambert = -0.55f * nx - 0.6f * ny + 0.58f * nz;
    // At the centre the normal is (0,0,1), so lambert is 0.58, past the 0.35 threshold and between
    // base and light.
    if (lambert < 0.35f) return Mix(dark, base, SmoothStep(-0.6f, 0.35f, lambert));
    return Mix(base, light, SmoothStep(0.35f, 1.0f, lambert));
  };
}

// Starts all zero, which is transparent black; size_t comes before the multiply so large sizes do
// not overflow int.
Canvas::Canvas(int width, int height) : width_(width), height_(height), px_(size_t(width) * height * 4, 0.0f) {}

void Canvas::Blend(int x, int y, const Color& c) {
  // Off-canvas pixels are ignored, so shapes may run past the edges.
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || c.a <= 0) return;
  float* p = &px_[(size_t(y) * width_ + x) * 4];
  float a = std::min(c.a, 1.0f), keep = 1.0f - a;
  // Premultiplied source-over: half-alpha white over an empty pixel gives (0.5, 0.5, 0.5, 0.5).
  p[0] = c.r * a + p[0] * keep;
  p[1] = c.g * a + p[1] * keep;
  p[2] = c.b * a + p[2] * keep;
  p[3] = a + p[3] * keep;
}

void Canvas::Set(int x, int y, const Color& c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  float* p = &px_[(size_t(y) * width_ + x) * 4];
  // Replaces the pixel instead of blending, storing it premultiplied.
  p[0] = c.r * c.a;
  p[1] = c.g * c.a;
  p[2] = c.b * c.a;
  p[3] = c.a;
}

Color Canvas::At(int x, int y) const {
  const float* p = &px_[(size_t(y) * width_ + x) * 4];
  // Zero alpha returns transparent black, so the division below never divides by zero.
  if (p[3] <= 0) return {0, 0, 0, 0};
  return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

void Canvas::Fill(const Shape& shape, const Paint& paint, float softness) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      float fx = x + 0.5f, fy = y + 0.5f;
      float d = shape(fx, fy);
      // With softness 1, d = -0.5 is fully covered, d = 0 half, and d = 0.5 not at all.
      float coverage = Clamp01(0.5f - d / softness);
      if (coverage <= 0) continue;
      Color c = paint(fx, fy);
      c.a *= coverage;
      Blend(x, y, c);
    }
  }
}

void Canvas::FillOutlined(const Shape& shape, const Paint& paint, Color outline, float width) {
  // The grown shape goes down first, and the shape painted over it leaves an outline ring `width`
  // pixels wide.
  Fill(Grow(shape, width), Solid(outline));
  Fill(shape, paint);
}

void Canvas::Glow(float cx, float cy, float radius, Color color, float intensity, float alpha_gain, float falloff) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
      if (d >= 1) continue;
      float f = std::pow(1 - d, falloff) * intensity;
      float* p = &px_[(size_t(y) * width_ + x) * 4];
      // Adds straight into the premultiplied channels, clamping each to 1.
      p[0] = std::min(1.0f, p[0] + color.r * f);
      p[1] = std::min(1.0f, p[1] + color.g * f);
      p[2] = std::min(1.0f, p[2] + color.b * f);
      float a = std::min(1.0f, p[3] + f * alpha_gain);
      // Keep premultiplied colour within alpha.
      p[3] = std::max({a, p[0], p[1], p[2]});
    }
  }
}

void Canvas::Draw(const Canvas& other, int ox, int oy) {
  for (int y = 0; y < other.height_; ++y)
    for (int x = 0; x < other.width_; ++x) Blend(x + ox, y + oy, other.At(x, y));
}

namespace {

// Gives transparent pixels the colour of the visible pixels around them, a few rings deep; anything left over
// takes the average visible colour. Filtering the texture then never brings in dark fringes.
void BleedIntoTransparent(std::vector<float>& straight, int width, int height) {
  // A pixel counts as known when its alpha is above zero; sum and count give the average visible
  // colour for pixels that stay unfilled.
  std::vector<char> known(size_t(width) * height);
  double sum[3] = {0, 0, 0};
  size_t count = 0;
  for (size_t i = 0; i < known.size(); ++i) {
    known[i] = straight[i * 4 + 3] > 0;
    if (known[i]) {
      for (int k = 0; k < 3; ++k) sum[k] += straight[i * 4 + k];
      ++count;
    }
  }
  // Four passes, each filling one more ring of pixels from their 8 neighbours.
  for (int pass = 0; pass < 4; ++pass) {
    // Only the copy is updated, so pixels filled in this pass do not feed their neighbours until
    // the next pass, whatever the scan order.
    std::vector<char> next = known;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        size_t i = size_t(y) * width + x;
        if (known[i]) continue;
        float acc[3] = {0, 0, 0};
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            size_t j = size_t(ny) * width + nx;
            if (!known[j]) continue;
            for (int k = 0; k < 3; ++k) acc[k] += straight[j * 4 + k];
            ++n;
          }
        }
        if (n == 0) continue;
        for (int k = 0; k < 3; ++k) straight[i * 4 + k] = acc[k] / n;
        next[i] = 1;
      }
    }
    known.swap(next);
  }
  for (size_t i = 0; i < known.size(); ++i) {
    // With no visible pixel at all, colours stay at the zero WritePng gave them.
    if (known[i] || count == 0) continue;
    for (int k = 0; k < 3; ++k) straight[i * 4 + k] = static_cast<float>(sum[k] / count);
  }
}

}  // namespace

void Canvas::WritePng(const std::string& path) const {
  std::vector<float> straight(px_.size());
  for (size_t i = 0; i < px_.size(); i += 4) {
    float a = Clamp01(px_[i + 3]);
    // Undoes premultiplication; fully transparent pixels start at colour 0 until the bleed fills
    // them.
    for (int k = 0; k < 3; ++k) straight[i + k] = a > 0 ? Clamp01(px_[i + k] / a) : 0.0f;
    straight[i + 3] = a;
  }
  BleedIntoTransparent(straight, width_, height_);
  std::vector<png_byte> bytes(straight.size());
  for (size_t i = 0; i < straight.size(); ++i) {
    bytes[i] = static_cast<png_byte>(std::lround(Clamp01(straight[i]) * 255.0f));
  }

  // If anything below throws, the PendingFile destructor removes the partial temp file.
  PendingFile out(path);
  FILE* file = std::fopen(out.temp_path().c_str(), "wb");
  if (!file) throw std::runtime_error(WriteError(path, std::strerror(errno)));
  png_image image;
  // The simplified libpng API requires a zeroed png_image before version is set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width_);
  image.height = static_cast<png_uint_32>(height_);
  image.format = PNG_FORMAT_RGBA;
  // Row stride is width * 4 bytes; 0 means the data is already 8-bit, and no colour map is passed.
  int ok = png_image_write_to_stdio(&image, file, 0, bytes.data(), width_ * 4, nullptr);
  // The message is copied before png_image_free releases the image.
  std::string message = ok ? "" : std::string("PNG encoder: ") + image.message;
  png_image_free(&image);
  // The error flag must be read before fclose, since the stream cannot be queried after it closes.
  bool write_failed = std::ferror(file) != 0;
  // errno is taken right after fclose, before later calls can change it.
  int close_errno = std::fclose(file) != 0 ? errno : 0;
  if (!ok) throw std::runtime_error(WriteError(path, message));
  if (write_failed || close_errno) {
    throw std::runtime_error(WriteError(path, close_errno ? std::strerror(close_errno) : "write failed"));
  }
  // Renamed into place only after encoding, writing and closing all succeeded.
  out.Commit();
}

}  // namespace assetgen
