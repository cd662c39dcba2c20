// Colour values: four floats, red, green, blue and alpha, each from 0 to 1.
// Used by frames and text; nothing here draws.
#pragma once

struct Color {
  float r = 1, g = 1, b = 1, a = 1;  // opaque white unless told otherwise

  Color() = default;
  Color(float red, float green, float blue, float alpha = 1) : r(red), g(green), b(blue), a(alpha) {}
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Color& o) const { return !(*this == o); }
};
