#include "sprites.h"

#include <cmath>

#include "rng.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265358979f;

// The shared palette: a cool moonlit night with warm lantern light.
const Color kInk = Hex(0x120e1a);          // outlines
const Color kShadow = Hex(0x05040a, 0.45f);
const Color kFlame = Hex(0xffd27a);
const Color kFlameCore = Hex(0xfff6dc);
const Color kBrass = Hex(0xc89b4a);
const Color kBrassDark = Hex(0x6e4a22);
const Color kBrassLight = Hex(0xf3d38a);
const Color kIron = Hex(0x2c2f3c);
const Color kIronLight = Hex(0x5c6278);

// Hash-based smooth noise in [0, 1]; `period` (in cells) makes it tile when non-zero.
float Hash(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / float(0xFFFFFF);
}

float ValueNoise(float x, float y, uint32_t seed, int period = 0) {
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - x0, fy = y - y0;
  auto wrap = [period](int v) { return period ? ((v % period) + period) % period : v; };
  float u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
  float a = Hash(wrap(x0), wrap(y0), seed), b = Hash(wrap(x0 + 1), wrap(y0), seed);
  float c = Hash(wrap(x0), wrap(y0 + 1), seed), d = Hash(wrap(x0 + 1), wrap(y0 + 1), seed);
  return (a + (b - a) * u) + ((c + (d - c) * u) - (a + (b - a) * u)) * v;
}

// Two octaves of value noise in [0, 1].
float Fbm(float x, float y, uint32_t seed, int period = 0) {
  return 0.65f * ValueNoise(x, y, seed, period) + 0.35f * ValueNoise(x * 2, y * 2, seed + 7, period * 2);
}

void GroundShadow(Canvas& c, float cx, float cy, float rx, float ry) {
  c.Fill(Ellipse(cx, cy, rx, ry), Solid(kShadow), 3.0f);
}

// A hanging hand lantern centred at (cx, cy) on its glass; about 7 x 11 pixels.
void HandLantern(Canvas& c, float cx, float cy) {
  c.Glow(cx, cy, 11.0f, Hex(0xffb347), 0.55f, 0.45f);
  // Handle loop above the cap.
  c.Fill(Subtract(Circle(cx, cy - 5.5f, 2.6f), Circle(cx, cy - 5.5f, 1.5f)), Solid(kInk));
  c.FillOutlined(RoundBox(cx, cy - 3.6f, 3.2f, 1.1f, 0.8f), Solid(kBrass), kInk);
  c.FillOutlined(RoundBox(cx, cy + 0.3f, 2.5f, 2.9f, 1.0f),
                 RadialGradient(cx, cy + 0.5f, 3.2f, kFlameCore, kFlame), kInk);
  c.FillOutlined(RoundBox(cx, cy + 4.0f, 3.0f, 0.9f, 0.6f), Solid(kBrassDark), kInk);
}

}  // namespace

Canvas DrawMira() {
  const int n = kMiraFrames, size = kMiraFrame;
  Canvas strip(size * n, size);
  const Color skin = Hex(0xf2c6a0), skin_dark = Hex(0xc98d6e), skin_light = Hex(0xffe3c8);
  const Color hair = Hex(0x6b3a26), hair_dark = Hex(0x3a1d15), hair_light = Hex(0xa2603a);
  const Color cloak = Hex(0xa8343c), cloak_dark = Hex(0x5a1624), cloak_light = Hex(0xe0624f);
  const Color legs = Hex(0x2b2438), boots = Hex(0x4a2e22), boots_light = Hex(0x7a5038);
  const Color scarf = Hex(0xe9b44c);

  for (int f = 0; f < n; ++f) {
    Canvas c(size, size);
    const float phase = 2 * kPi * f / n;
    const float stride = std::cos(phase);          // +1: near leg forward, -1: far leg forward
    const float bob = -std::fabs(std::sin(phase));  // up on the passing frames
    const float cx = 23.0f, ground = 44.0f;
    const float hip_y = 34.0f + bob, body_top = 23.5f + bob, head_y = 15.5f + bob;

    GroundShadow(c, cx + 1, ground, 11.5f, 3.2f);

    // Far leg and arm, darker, behind the body.
    const float far_foot = cx - 5.0f * stride, near_foot = cx + 5.0f * stride;
    const float far_lift = stride > 0.5f ? 0.0f : (stride < -0.5f ? 0.0f : 1.5f);
    c.FillOutlined(Capsule(cx - 1, hip_y, far_foot, ground - 2 - far_lift, 1.9f), Solid(Scale(legs, 0.75f)), kInk);
    c.FillOutlined(Ellipse(far_foot + 1.2f, ground - 1.2f - far_lift, 2.9f, 1.7f), Solid(Scale(boots, 0.75f)),
                   kInk);
    const float far_hand_x = cx - 5.0f + 3.0f * stride, far_hand_y = 31.5f + bob;
    c.FillOutlined(Capsule(cx - 1.5f, body_top + 2.5f, far_hand_x, far_hand_y, 1.8f), Solid(Scale(cloak, 0.6f)),
                   kInk);
    c.FillOutlined(Circle(far_hand_x, far_hand_y + 0.5f, 1.6f), Solid(Scale(skin, 0.7f)), kInk);

    // Ponytail swinging behind the head.
    const float tail_swing = 1.2f * std::sin(phase);
    c.FillOutlined(Ellipse(cx - 8.5f, head_y + 3.5f + tail_swing * 0.5f, 3.6f, 5.2f),
                   Dome(cx - 8.5f, head_y + 3.5f, 3.6f, 5.2f, hair_dark, hair, hair_light), kInk);

    // Near leg, in front of the far one but behind the cloak's hem.
    c.FillOutlined(Capsule(cx + 1, hip_y, near_foot, ground - 2, 1.9f), Solid(legs), kInk);
    c.FillOutlined(Ellipse(near_foot + 1.2f, ground - 1.2f, 3.0f, 1.8f),
                   LinearGradient(0, ground - 3, boots_light, 0, ground, boots), kInk);

    // Cloak: a bell from the shoulders to the knees.
    Shape body = Grow(Polygon({cx - 4.5f, body_top, cx + 4.5f, body_top, cx + 7.0f, hip_y + 0.5f, cx - 7.5f,
                               hip_y + 0.5f}),
                      1.5f);
    c.FillOutlined(body, Dome(cx, body_top + 6, 9.0f, 11.0f, cloak_dark, cloak, cloak_light), kInk);
    // A fold line down the cloak and a scarf at the neck.
    c.Fill(Capsule(cx - 1.0f, body_top + 5, cx - 2.0f, hip_y + 1.0f, 0.5f), Solid(WithAlpha(cloak_dark, 0.8f)));
    c.FillOutlined(RoundBox(cx + 0.5f, body_top + 0.5f, 5.0f, 1.6f, 1.4f),
                   LinearGradient(0, body_top - 1, Scale(scarf, 1.15f), 0, body_top + 2, Scale(scarf, 0.8f)), kInk);

    // Head: hair all round, the face turned to the right.
    const float hx = cx + 0.5f, hr = 8.5f;
    c.FillOutlined(Circle(hx, head_y, hr), Dome(hx, head_y, hr, hr, hair_dark, hair, hair_light), kInk);
    Shape face = Intersect(Circle(hx, head_y, hr - 0.2f), Circle(hx + 3.5f, head_y + 2.0f, 6.6f));
    c.Fill(face, Dome(hx + 2, head_y + 1, 8, 8, skin_dark, skin, skin_light));
    // Fringe over the forehead and hair over the ear.
    c.Fill(Ellipse(hx + 2.0f, head_y - 4.5f, 6.0f, 3.2f), Dome(hx, head_y - 4, 8, 5, hair_dark, hair, hair_light));
    c.Fill(Ellipse(hx - 1.5f, head_y + 0.5f, 3.0f, 5.0f), Dome(hx - 1.5f, head_y, 3, 5, hair_dark, hair, hair));
    c.Fill(Circle(hx - 7.0f, head_y + 1.0f, 1.4f), Solid(Hex(0xe9b44c)));  // hair tie
    // Eye, its glint, and a blush.
    c.Fill(Ellipse(hx + 5.3f, head_y + 1.6f, 1.0f, 1.6f), Solid(kInk));
    c.Fill(Circle(hx + 5.6f, head_y + 1.0f, 0.45f), Solid(Hex(0xffffff)));
    c.Fill(Ellipse(hx + 5.6f, head_y + 4.6f, 1.4f, 0.8f), Solid(Hex(0xf08a8a, 0.6f)));

    // Near arm held forward, the lantern hanging from the hand.
    const float hand_x = cx + 8.5f, hand_y = 28.0f + bob * 0.5f;
    c.FillOutlined(Capsule(cx + 1.5f, body_top + 2.5f, hand_x, hand_y, 2.0f),
                   LinearGradient(cx, body_top, Scale(cloak_light, 1.1f), hand_x, hand_y + 2, cloak), kInk);
    c.FillOutlined(Circle(hand_x - 0.6f, hand_y - 0.1f, 2.3f), Solid(scarf), kInk);  // cuff
    const float swing = 0.8f * std::sin(phase);
    HandLantern(c, hand_x + 1.0f + swing, hand_y + 8.0f);
    c.FillOutlined(Circle(hand_x + 0.5f, hand_y + 0.6f, 1.8f), Solid(skin), kInk);

    strip.Draw(c, f * size, 0);
  }
  return strip;
}

namespace {

// The lantern at the top of a post: glass centred on (cx, cy), about 16 x 24 pixels at scale 1.
void PostLantern(Canvas& c, float cx, float cy, float s, bool lit) {
  if (lit) c.Glow(cx, cy, 17 * s, Hex(0xffb347), 0.9f, 0.8f);
  // Finial and roof.
  c.FillOutlined(Circle(cx, cy - 12.5f * s, 1.6f * s), Dome(cx, cy - 12.5f * s, 1.6f * s, 1.6f * s, kBrassDark, kBrass,
                                                           kBrassLight),
                 kInk);
  c.FillOutlined(Grow(Polygon({cx - 1.5f * s, cy - 11 * s, cx + 1.5f * s, cy - 11 * s, cx + 7.5f * s,
                               cy - 7 * s, cx - 7.5f * s, cy - 7 * s}),
                      0.5f * s),
                 LinearGradient(cx - 7 * s, 0, kIronLight, cx + 7 * s, 0, kIron), kInk);
  // Glass panel between two side bars.
  Shape glass = RoundBox(cx, cy, 5.0f * s, 6.3f * s, 1.2f * s);
  if (lit) {
    c.FillOutlined(glass, RadialGradient(cx, cy + 1 * s, 7.5f * s, kFlameCore, Hex(0xffa534)), kInk);
    c.Fill(Ellipse(cx, cy + 1 * s, 1.8f * s, 3.0f * s), Solid(Hex(0xffffff)));  // flame
  } else {
    c.FillOutlined(glass, LinearGradient(cx, cy - 6 * s, Hex(0x3b4a63), cx, cy + 6 * s, Hex(0x1c2233)), kInk);
    c.Fill(RoundBox(cx, cy + 3.8f * s, 1.4f * s, 2.4f * s, 0.6f * s), Solid(Hex(0xb9b0a0)));  // cold candle
    c.Fill(Capsule(cx - 2.8f * s, cy - 4.0f * s, cx - 1.2f * s, cy - 1.0f * s, 0.55f * s),
           Solid(Hex(0xaac4ff, 0.45f)));  // moonlight on the glass
  }
  const Color bar = lit ? kBrassDark : kIron;
  c.Fill(RoundBox(cx - 5.0f * s, cy, 1.1f * s, 6.6f * s, 0.5f * s), Solid(bar));
  c.Fill(RoundBox(cx + 5.0f * s, cy, 1.1f * s, 6.6f * s, 0.5f * s), Solid(bar));
  c.Fill(RoundBox(cx, cy, 0.45f * s, 6.3f * s, 0.2f * s), Solid(WithAlpha(bar, 0.8f)));
  // Base plate.
  c.FillOutlined(RoundBox(cx, cy + 7.4f * s, 6.0f * s, 1.3f * s, 0.6f * s),
                 LinearGradient(cx - 6 * s, 0, kIronLight, cx + 6 * s, 0, kIron), kInk);
}

}  // namespace

Canvas DrawLanternPost(bool lit) {
  Canvas c(32, 48);
  GroundShadow(c, 17, 45, 9.5f, 2.4f);
  // Stone footing and the iron post.
  c.FillOutlined(RoundBox(16, 43.0f, 5.0f, 2.6f, 1.5f), Dome(16, 42, 6, 4, Hex(0x2e3140), Hex(0x5b6072), Hex(0x8d93a6)),
                 kInk);
  c.FillOutlined(RoundBox(16, 31.5f, 1.6f, 10.5f, 0.8f), LinearGradient(14, 0, kIronLight, 18, 0, kIron), kInk);
  c.FillOutlined(RoundBox(16, 36.0f, 2.6f, 0.9f, 0.5f), Solid(kIron), kInk);  // collar
  PostLantern(c, 16, 15.5f, 1.0f, lit);
  if (lit) c.Glow(16, 16, 10, kFlameCore, 0.35f, 0.0f);
  return c;
}

Canvas DrawGlow() {
  Canvas c(128, 128);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      float r = std::hypot(x + 0.5f - 64.0f, y + 0.5f - 64.0f) / 64.0f;
      // A bright core with a long soft tail, reaching exactly zero at the edge.
      float core = std::exp(-r * r * 14.0f);
      float tail = (1 - r) * (1 - r);
      float a = (0.45f * core + 0.55f * tail) * (1 - SmoothStep(0.85f, 1.0f, r));
      if (r >= 1) a = 0;
      c.Set(x, y, {1, 1, 1, Clamp01(a)});
    }
  }
  return c;
}

Canvas DrawTree() {
  Canvas c(48, 48);
  GroundShadow(c, 25, 43, 15, 4.0f);
  c.FillOutlined(Polygon({21, 44, 27, 44, 26, 28, 22, 28}), LinearGradient(21, 0, Hex(0x6e4d38), 27, 0, Hex(0x261a16)),
                 kInk);
  // The canopy: overlapping leaf clumps, darker towards the lower right.
  const Color leaf_dark = Hex(0x0b1a17), leaf = Hex(0x1c4334), leaf_light = Hex(0x467d5c);
  struct Clump {
    float x, y, r;
  };
  const Clump clumps[] = {{24, 18, 12}, {14, 23, 8}, {34, 23, 8.5f}, {18, 11, 8}, {30, 11, 8}, {24, 27, 8}};
  Shape canopy = Circle(clumps[0].x, clumps[0].y, clumps[0].r);
  for (const Clump& k : clumps) canopy = SmoothUnion(canopy, Circle(k.x, k.y, k.r), 2.0f);
  c.Fill(Grow(canopy, 1.0f), Solid(kInk));
  for (const Clump& k : clumps) {
    c.Fill(Intersect(Circle(k.x, k.y, k.r), canopy), Dome(k.x, k.y, k.r, k.r, leaf_dark, leaf, leaf_light));
  }
  // Leaf texture: small dark and light speckles inside the canopy.
  Rng rng(0x7ee);
  for (int i = 0; i < 70; ++i) {
    float x = rng.Range(6, 42), y = rng.Range(2, 36);
    if (canopy(x, y) > -1.5f) continue;
    bool light = rng.Uniform() < 0.5 && x + y < 44;
    c.Fill(Ellipse(x, y, rng.Range(0.8f, 1.6f), rng.Range(0.6f, 1.1f)),
           Solid(light ? WithAlpha(leaf_light, 0.55f) : WithAlpha(leaf_dark, 0.6f)));
  }
  return c;
}

Canvas DrawRock() {
  Canvas c(48, 48);
  GroundShadow(c, 25, 40, 18, 4.5f);
  const Color dark = Hex(0x1c1e27), base = Hex(0x464d5e), light = Hex(0x8a95ab);
  Shape rock = Grow(Polygon({8, 37, 10, 24, 17, 15, 28, 12, 37, 17, 41, 28, 39, 38, 24, 41}), 2.0f);
  c.FillOutlined(rock, Dome(24, 27, 18, 16, dark, base, light), kInk);
  // Facets: a lit top face and a shadowed right face.
  c.Fill(Intersect(rock, Polygon({12, 24, 18, 16, 28, 13, 35, 18, 27, 23, 17, 27})), Solid(Hex(0xb9c3d6, 0.22f)));
  c.Fill(Intersect(rock, Polygon({27, 23, 35, 18, 41, 28, 39, 38, 30, 40, 29, 31})), Solid(Hex(0x14151c, 0.35f)));
  c.Fill(Capsule(17, 27, 27, 23, 0.5f), Solid(Hex(0x1a1b22, 0.6f)));
  c.Fill(Capsule(27, 23, 29, 31, 0.5f), Solid(Hex(0x1a1b22, 0.6f)));
  c.Fill(Capsule(14, 33, 19, 31, 0.45f), Solid(Hex(0x1a1b22, 0.5f)));  // a crack
  // Moss on the top.
  const Color moss = Hex(0x3f6e45);
  Rng rng(0x0c4);
  for (int i = 0; i < 22; ++i) {
    float x = rng.Range(14, 32), y = rng.Range(13, 21);
    if (rock(x, y) > -1.5f) continue;
    c.Fill(Circle(x, y, rng.Range(0.9f, 2.0f)), Solid(WithAlpha(Scale(moss, rng.Range(0.7f, 1.1f)), 0.8f)));
  }
  // A pebble at the foot.
  Shape pebble = Ellipse(41, 41, 3.2f, 2.2f);
  c.FillOutlined(pebble, Dome(41, 41, 3.2f, 2.2f, dark, base, light), kInk);
  return c;
}

Canvas DrawGround() {
  const int size = 64;
  Canvas c(size, size);
  const Color deep = Hex(0x0d1a16), grass = Hex(0x173027), moss = Hex(0x1f3d2c), dirt = Hex(0x1e1c1d);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Noise in cells that divide the tile, so it repeats seamlessly.
      float n = Fbm(x / 8.0f, y / 8.0f, 11, 8);
      float patch = Fbm(x / 8.0f, y / 8.0f, 23, 8);
      Color col = Mix(deep, grass, n);
      col = Mix(col, moss, SmoothStep(0.55f, 0.8f, Fbm(x / 4.0f, y / 4.0f, 31, 16)) * 0.5f);
      col = Mix(col, dirt, SmoothStep(0.6f, 0.85f, patch) * 0.45f);
      c.Set(x, y, col);
    }
  }
  // Blades and specks, drawn with wrap-around so every mark crosses the edges seamlessly.
  Rng rng(0x9a55);
  auto wrapped = [&](const Shape& s, const Paint& p) {
    for (int oy = -1; oy <= 1; ++oy)
      for (int ox = -1; ox <= 1; ++ox) c.Fill(Moved(s, ox * size, oy * size), p);
  };
  for (int i = 0; i < 90; ++i) {
    float x = rng.Range(0, size), y = rng.Range(0, size);
    float len = rng.Range(2.0f, 4.5f), lean = rng.Range(-1.5f, 1.5f);
    bool light = rng.Uniform() < 0.45;
    Color col = light ? Hex(0x2f5a40, rng.Range(0.5f, 0.85f)) : Hex(0x08120f, rng.Range(0.4f, 0.7f));
    wrapped(Capsule(x, y, x + lean, y - len, 0.45f), Solid(col));
  }
  for (int i = 0; i < 10; ++i) {
    float x = rng.Range(0, size), y = rng.Range(0, size);
    wrapped(Ellipse(x, y, rng.Range(0.9f, 1.6f), rng.Range(0.6f, 1.0f)), Solid(Hex(0x3a3b44, 0.8f)));  // pebbles
  }
  for (int i = 0; i < 5; ++i) {
    float x = rng.Range(0, size), y = rng.Range(0, size);
    wrapped(Circle(x, y, 0.6f), Solid(Hex(0x8fa6d8, 0.45f)));  // tiny night flowers
  }
  return c;
}

Canvas DrawTitle() {
  Canvas c(256, 128);
  const float cx = 128, cy = 62;
  // The warm halo and a thin golden ring behind the lantern.
  c.Glow(cx, cy, 64, Hex(0xff9d3b), 0.8f, 0.6f, 2.2f);
  c.Fill(Subtract(Circle(cx, cy, 44), Circle(cx, cy, 42.2f)), Solid(Hex(0xf3c46a, 0.85f)));
  c.Fill(Subtract(Circle(cx, cy, 39), Circle(cx, cy, 38.2f)), Solid(Hex(0xf3c46a, 0.45f)));
  // Leafy branches sweeping out to both sides.
  const Color leaf_dark = Hex(0x143a2c), leaf_light = Hex(0x7fc08a);
  for (int side = -1; side <= 1; side += 2) {
    auto at = [&](float t, float& x, float& y) {
      // An elliptical arc from below the lantern up around its side.
      float theta = 0.45f + 2.0f * t;
      x = cx + side * 92 * std::sin(theta);
      y = cy + 4 + 50 * std::cos(theta);
    };
    for (int i = 0; i < 24; ++i) {
      float t0 = i / 24.0f, t1 = (i + 1) / 24.0f, x0, y0, x1, y1;
      at(t0, x0, y0);
      at(t1, x1, y1);
      c.FillOutlined(Capsule(x0, y0, x1, y1, 1.6f - 0.8f * t0), Solid(Hex(0x6a4a2c)), kInk);
    }
    for (int i = 0; i < 9; ++i) {
      float t = 0.06f + i * 0.105f, x, y, xn, yn;
      at(t, x, y);
      at(t + 0.01f, xn, yn);
      float dx = xn - x, dy = yn - y, len = std::hypot(dx, dy);
      dx /= len;
      dy /= len;
      for (int k = -1; k <= 1; k += 2) {
        // Leaves point outwards along the branch, alternating above and below it.
        float nx = -dy * k, ny = dx * k;
        float size = 7.5f - 3.5f * t;
        float lx = x + (nx + dx * 0.8f) * size, ly = y + (ny + dy * 0.8f) * size;
        Shape blade = Intersect(Circle(x + nx * size * 0.2f + dx * size * 0.2f, y + ny * size * 0.2f + dy * size * 0.2f,
                                       size),
                                Circle(lx - nx * size * 0.3f, ly - ny * size * 0.3f, size));
        c.FillOutlined(blade, LinearGradient(x, y, leaf_light, lx, ly, leaf_dark), kInk);
        c.Fill(Capsule(x, y, (x + lx) / 2, (y + ly) / 2, 0.35f), Solid(WithAlpha(leaf_dark, 0.8f)));
      }
    }
    // A lit firefly at the branch tip.
    float tx, ty;
    at(1.05f, tx, ty);
    c.Glow(tx, ty, 9, Hex(0xffe08a), 0.9f, 0.9f);
  }
  // The lantern itself, large.
  PostLantern(c, cx, cy, 3.0f, true);
  c.Glow(cx, cy + 3, 22, kFlameCore, 0.45f, 0.0f);
  // Sparkles around the emblem.
  Rng rng(0x517);
  for (int i = 0; i < 14; ++i) {
    float a = rng.Range(0, 2 * kPi), r = rng.Range(48, 60);
    float x = cx + std::cos(a) * r * 1.7f, y = cy + std::sin(a) * r * 0.95f;
    if (x < 6 || x > 250 || y < 6 || y > 122) continue;
    float s = rng.Range(1.5f, 3.0f);
    c.Fill(Union(Capsule(x - s, y, x + s, y, 0.4f), Capsule(x, y - s, x, y + s, 0.4f)), Solid(Hex(0xfff2c8, 0.9f)));
    c.Glow(x, y, s * 2.5f, Hex(0xffe2a0), 0.5f, 0.5f);
  }
  return c;
}

}  // namespace assetgen
