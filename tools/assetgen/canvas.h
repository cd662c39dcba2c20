// A floating-point RGBA canvas with anti-aliased shapes described by signed distance functions, and PNG output.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace assetgen {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
};

// Colours from 0xRRGGBB with an optional alpha.
Color Hex(unsigned rgb, float a = 1.0f);
Color Mix(const Color& x, const Color& y, float t);
Color Scale(const Color& c, float k);  // brightens or darkens the colour, alpha kept
Color WithAlpha(const Color& c, float a);

float Clamp01(float v);
float SmoothStep(float e0, float e1, float x);

// Signed distance in pixels from a point to a shape, negative inside.
using Shape = std::function<float(float x, float y)>;
// The colour (straight alpha) at a point.
using Paint = std::function<Color(float x, float y)>;

Shape Circle(float cx, float cy, float r);
Shape Ellipse(float cx, float cy, float rx, float ry);
Shape RoundBox(float cx, float cy, float half_w, float half_h, float radius);
Shape Capsule(float ax, float ay, float bx, float by, float r);
// A polygon given as x0, y0, x1, y1, ...; any winding.
Shape Polygon(std::vector<float> xy);
Shape Union(Shape a, Shape b);
Shape SmoothUnion(Shape a, Shape b, float k);
Shape Intersect(Shape a, Shape b);
Shape Subtract(Shape a, Shape b);
Shape Grow(Shape s, float by);  // outward offset; negative shrinks
Shape Moved(Shape s, float dx, float dy);

Paint Solid(Color c);
Paint LinearGradient(float x0, float y0, Color c0, float x1, float y1, Color c1);
Paint RadialGradient(float cx, float cy, float r, Color inner, Color outer);
// Shades an ellipse as a dome lit from the upper left (the moon): dark, base and highlight colours.
Paint Dome(float cx, float cy, float rx, float ry, Color dark, Color base, Color light);

class Canvas {
 public:
  Canvas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }

  // Paints the shape over the canvas with anti-aliased edges; softness widens the edge (in pixels).
  void Fill(const Shape& shape, const Paint& paint, float softness = 1.0f);
  // Fills with the outline colour grown by `width`, then the shape itself: the sprites' dark contour.
  void FillOutlined(const Shape& shape, const Paint& paint, Color outline, float width = 1.0f);
  // Adds a soft radial light, (1 - r)^falloff: additive in colour, alpha raised by `alpha_gain`.
  void Glow(float cx, float cy, float radius, Color color, float intensity, float alpha_gain = 1.0f,
            float falloff = 4.0f);
  // Straight-alpha colour of one pixel.
  Color At(int x, int y) const;
  // Blends one pixel with straight-alpha colour c (source over).
  void Blend(int x, int y, const Color& c);
  void Set(int x, int y, const Color& c);
  // Copies another canvas over this one at an offset (source over).
  void Draw(const Canvas& other, int ox, int oy);

  // Writes RGBA8 PNG. Transparent pixels take the colour of their visible neighbours, so filtering
  // the texture never brings in dark fringes. Throws std::runtime_error naming the file.
  void WritePng(const std::string& path) const;

 private:
  int width_, height_;
  std::vector<float> px_;  // premultiplied RGBA
};

}  // namespace assetgen
