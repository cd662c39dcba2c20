// Fonts on FreeType: glyph metrics cached per pixel size, glyph images packed into GL alpha textures
// (atlas pages) on first use and drawn as textured quads.
#include "quarn/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "gl.h"
#include "quarn/log.h"
#include "quarn/stream.h"
#include "quarn/window.h"

uint32_t DecodeUtf8(const char** cursor, const char* end) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
  const uint32_t kInvalid = 0xFFFD;
  unsigned char lead = *p++;
  int extra;
  uint32_t cp, min;
  if (lead < 0x80) {
    *cursor = reinterpret_cast<const char*>(p);
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    *cursor = reinterpret_cast<const char*>(p);
    return kInvalid;
  }
  for (int i = 0; i < extra; ++i) {
    if (p == e || (*p & 0xC0) != 0x80) {  // cut short: resume at the byte that broke the sequence
      *cursor = reinterpret_cast<const char*>(p);
      return kInvalid;
    }
    cp = (cp << 6) | (*p++ & 0x3F);
  }
  *cursor = reinterpret_cast<const char*>(p);
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
  return cp;
}

std::size_t FirstInvalidUtf8(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* p = begin; p < end;) {
    const char* at = p;
    // U+FFFD itself is well formed; every other U+FFFD the decoder gives stands for a bad sequence.
    if (DecodeUtf8(&p, end) == 0xFFFD && !(p - at == 3 && std::memcmp(at, "\xEF\xBF\xBD", 3) == 0)) {
      return static_cast<std::size_t>(at - begin);
    }
  }
  return text.size();
}

namespace {

constexpr int kPageSize = 1024;  // atlas pages are square GL_ALPHA textures of this size
constexpr int kPadding = 1;      // empty texels around each glyph so linear filtering stays inside it

struct Glyph {
  int advance = 0;                    // pixels
  int left = 0, top = 0, w = 0, h = 0;  // bitmap placement relative to the pen on the baseline
  int page = -1;                      // atlas page, -1 when not (yet) in the atlas
  int atlas_x = 0, atlas_y = 0;
  bool rendered = false;  // bitmap placement known
};

struct SizeCache {
  int line_height = 0;
  int ascent = 0;
  int space_advance = 0;
  std::unordered_map<uint32_t, Glyph> glyphs;
};

struct Page {
  GLuint texture = 0;
  int cursor_x = 0, cursor_y = 0, shelf_height = 0;
};

}  // namespace

struct Font::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::vector<unsigned char> bytes;  // FreeType reads the face from here for the font's whole life
  int current_size = 0;
  std::map<int, SizeCache> sizes;
  std::vector<Page> pages;
  int context_serial = -1;

  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  bool SelectSize(int pixel_size) {
    if (current_size == pixel_size) return true;
    if (FT_Set_Pixel_Sizes(face, 0, pixel_size) != 0) {
      if (face->num_fixed_sizes <= 0 || FT_Select_Size(face, 0) != 0) return false;
    }
    current_size = pixel_size;
    return true;
  }

  SizeCache& Size(int pixel_size) {
    auto it = sizes.find(pixel_size);
    if (it != sizes.end()) return it->second;
    SizeCache& cache = sizes[pixel_size];
    if (SelectSize(pixel_size)) {
      const FT_Size_Metrics& m = face->size->metrics;
      cache.ascent = static_cast<int>((m.ascender + 63) >> 6);
      cache.line_height = std::max(1, static_cast<int>((m.height + 63) >> 6));
      cache.space_advance = GlyphFor(cache, pixel_size, ' ').advance;
    }
    return cache;
  }

  Glyph& GlyphFor(SizeCache& cache, int pixel_size, uint32_t cp) {
    auto it = cache.glyphs.find(cp);
    if (it != cache.glyphs.end()) return it->second;
    Glyph& glyph = cache.glyphs[cp];
    if (SelectSize(pixel_size) && FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0)
      glyph.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    return glyph;
  }

  int Advance(SizeCache& cache, int pixel_size, uint32_t cp) {
    if (cp == '\t') return 4 * cache.space_advance;
    if (cp < 32 || cp == 127) return 0;  // control bytes take no room
    return GlyphFor(cache, pixel_size, cp).advance;
  }

  // Puts the glyph's image into an atlas page (needs a current GL context).
  void PlaceInAtlas(Glyph& glyph, int pixel_size, uint32_t cp) {
    if (Placed(glyph)) return;
    glyph.rendered = true;
    if (!SelectSize(pixel_size) || FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) return;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    glyph.left = face->glyph->bitmap_left;
    glyph.top = face->glyph->bitmap_top;
    glyph.w = static_cast<int>(bitmap.width);
    glyph.h = static_cast<int>(bitmap.rows);
    if (glyph.w == 0 || glyph.h == 0) return;
    if (glyph.w + 2 * kPadding > kPageSize || glyph.h + 2 * kPadding > kPageSize) {
      glyph.w = glyph.h = 0;  // larger than a page: drawn as empty space
      return;
    }
    // The image with its padding (zero), so that the page itself never needs clearing.
    const int padded_w = glyph.w + 2 * kPadding, padded_h = glyph.h + 2 * kPadding;
    std::vector<unsigned char> alpha(static_cast<size_t>(padded_w) * padded_h, 0);
    for (int row = 0; row < glyph.h; ++row) {
      const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      unsigned char* dst = alpha.data() + static_cast<size_t>(row + kPadding) * padded_w + kPadding;
      for (int col = 0; col < glyph.w; ++col) {
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
          dst[col] = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
        else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
          dst[col] = static_cast<unsigned char>(src[col] * 255 / std::max(1, bitmap.num_grays - 1));
        else
          dst[col] = 0;
      }
    }
    int need_w = glyph.w + 2 * kPadding, need_h = glyph.h + 2 * kPadding;
    Page* page = pages.empty() ? nullptr : &pages.back();
    if (page && page->cursor_x + need_w > kPageSize) {  // next shelf
      page->cursor_x = 0;
      page->cursor_y += page->shelf_height;
      page->shelf_height = 0;
    }
    if (!page || page->cursor_y + need_h > kPageSize) page = NewPage();
    if (!page) return;
    glyph.page = static_cast<int>(pages.size()) - 1;
    glyph.atlas_x = page->cursor_x + kPadding;
    glyph.atlas_y = page->cursor_y + kPadding;
    page->cursor_x += need_w;
    page->shelf_height = std::max(page->shelf_height, need_h);
    glBindTexture(GL_TEXTURE_2D, page->texture);
    TightPixelStore tight(TightPixelStore::kUnpack);
    glTexSubImage2D(GL_TEXTURE_2D, 0, glyph.atlas_x - kPadding, glyph.atlas_y - kPadding, padded_w, padded_h,
                    GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
  }

  Page* NewPage() {
    Page page;
    glGenTextures(1, &page.texture);
    if (page.texture == 0) return nullptr;
    glBindTexture(GL_TEXTURE_2D, page.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // No contents: only the texels of placed glyphs and their padding are ever drawn, and those are uploaded
    // with each glyph (a megabyte less to clear and copy at the first text).
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, kPageSize, kPageSize, 0, GL_ALPHA, GL_UNSIGNED_BYTE, nullptr);
    pages.push_back(page);
    return &pages.back();
  }

  // Puts the glyphs into the atlas. The uploads must run, not be recorded, and neither the script's
  // pixel-transfer state nor its texture binding may change or be changed by them. Outside a display list
  // they run here with that state put aside; while a script compiles a list (which would record them and
  // leave the atlas without them) they run in the window's upload context, which shares the atlas textures
  // and has none of the script's state (made only then: a second context costs start-up time); without
  // one, the glyphs stay out of the atlas, drawn as space, until a later drawing places them.
  void PlaceAll(const std::vector<std::pair<Glyph*, uint32_t>>& pending, int pixel_size) {
    if (pending.empty()) return;
    auto place = [&] {
      for (const auto& [glyph, cp] : pending) PlaceInAtlas(*glyph, pixel_size, cp);
    };
    GLint list = 0;
    glGetIntegerv(GL_LIST_INDEX, &list);
    if (list != 0) {
      window()->RunInUploadContext(place);
      return;
    }
    glPushAttrib(GL_PIXEL_MODE_BIT | GL_TEXTURE_BIT);
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) glPixelTransferf(scale, 1);
    for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) glPixelTransferf(bias, 0);
    place();
    glPopAttrib();
  }

  static bool Placed(const Glyph& glyph) {
    return glyph.rendered && (glyph.page >= 0 || glyph.w == 0 || glyph.h == 0);
  }

  // Textures of an older GL context are gone: forget every atlas placement.
  void CheckContext() {
    int serial = window()->GetContextSerial();
    if (serial == context_serial) return;
    context_serial = serial;
    pages.clear();
    for (auto& [size, cache] : sizes)
      for (auto& [cp, glyph] : cache.glyphs) {
        glyph.page = -1;
        glyph.rendered = false;
      }
  }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

Font* Font::Load(InputStream* stream) {
  if (!stream || !stream->IsOpen() || stream->GetSize() == 0) return nullptr;
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) {
    impl->library = nullptr;
    return nullptr;
  }
  impl->bytes.assign(stream->GetData(), stream->GetData() + stream->GetSize());
  if (FT_New_Memory_Face(impl->library, impl->bytes.data(), static_cast<FT_Long>(impl->bytes.size()), 0,
                         &impl->face) != 0) {
    impl->face = nullptr;
    return nullptr;
  }
  if (!(impl->face->face_flags & FT_FACE_FLAG_SCALABLE) && impl->face->num_fixed_sizes <= 0) return nullptr;
  FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);
  return new Font(std::move(impl));
}

static int ClampSize(int pixel_size) { return std::clamp(pixel_size, 1, Font::kMaxPixelSize); }

int Font::GetLineHeight(int pixel_size) { return impl_->Size(ClampSize(pixel_size)).line_height; }

int Font::GetAscent(int pixel_size) { return impl_->Size(ClampSize(pixel_size)).ascent; }

void Font::Measure(const std::string& text, int pixel_size, int* width, int* height) {
  pixel_size = ClampSize(pixel_size);
  *width = *height = 0;
  if (text.empty()) return;
  SizeCache& cache = impl_->Size(pixel_size);
  int lines = 1, line_width = 0, widest = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    uint32_t cp = DecodeUtf8(&p, end);
    if (cp == '\n') {
      ++lines;
      line_width = 0;
      continue;
    }
    line_width += impl_->Advance(cache, pixel_size, cp);
    widest = std::max(widest, line_width);
  }
  *width = widest;
  *height = lines * cache.line_height;
}

bool Font::Layout(const std::string& text, int pixel_size, std::vector<GlyphQuad>* quads) {
  quads->clear();
  if (text.empty() || !window()->IsCreated()) return true;
  pixel_size = ClampSize(pixel_size);
  impl_->CheckContext();
  SizeCache& cache = impl_->Size(pixel_size);

  // The glyphs that are not in the atlas yet go in first, all at once.
  std::vector<std::pair<Glyph*, uint32_t>> pending;
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end;) {
    uint32_t cp = DecodeUtf8(&p, end);
    if (cp <= 32 || cp == 127) continue;
    Glyph& glyph = impl_->GlyphFor(cache, pixel_size, cp);  // glyphs stay where they are in the map
    std::pair<Glyph*, uint32_t> entry(&glyph, cp);
    if (!Impl::Placed(glyph) && std::find(pending.begin(), pending.end(), entry) == pending.end())
      pending.push_back(entry);
  }
  impl_->PlaceAll(pending, pixel_size);
  bool complete = true;
  for (const auto& [glyph, cp] : pending) complete = complete && Impl::Placed(*glyph);

  // The quads along the text, then in a stable order by page.
  int pen_x = 0, baseline = cache.ascent;
  bool several_pages = false;
  const float scale = 1.0f / kPageSize;
  for (const char* p = text.data(); p < end;) {
    uint32_t cp = DecodeUtf8(&p, end);
    if (cp == '\n') {
      pen_x = 0;
      baseline += cache.line_height;
      continue;
    }
    int advance = impl_->Advance(cache, pixel_size, cp);
    if (cp > 32 && cp != 127) {
      const Glyph& g = impl_->GlyphFor(cache, pixel_size, cp);
      if (g.page >= 0) {
        int x = pen_x + g.left, y = baseline - g.top;
        GLuint texture = impl_->pages[g.page].texture;
        several_pages = several_pages || (!quads->empty() && quads->front().texture != texture);
        quads->push_back({texture, x, y, x + g.w, y + g.h, g.atlas_x * scale, g.atlas_y * scale,
                          (g.atlas_x + g.w) * scale, (g.atlas_y + g.h) * scale});
      }
    }
    pen_x += advance;
  }
  if (several_pages) {
    std::vector<GLuint> order;  // page textures in page order
    for (const Page& page : impl_->pages) order.push_back(page.texture);
    auto rank = [&](GLuint texture) { return std::find(order.begin(), order.end(), texture) - order.begin(); };
    std::stable_sort(quads->begin(), quads->end(),
                     [&](const GlyphQuad& a, const GlyphQuad& b) { return rank(a.texture) < rank(b.texture); });
  }
  return complete;
}

void Font::Draw(const std::string& text, int pixel_size, int x, int y) {
  std::vector<GlyphQuad> quads;
  Layout(text, pixel_size, &quads);
  if (quads.empty()) return;
  GLint matrix_mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &matrix_mode);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  for (size_t i = 0; i < quads.size();) {
    GLuint texture = quads[i].texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    for (; i < quads.size() && quads[i].texture == texture; ++i) {
      const GlyphQuad& q = quads[i];
      glTexCoord2f(q.u0, q.v0), glVertex2i(x + q.x0, y + q.y0);
      glTexCoord2f(q.u1, q.v0), glVertex2i(x + q.x1, y + q.y0);
      glTexCoord2f(q.u1, q.v1), glVertex2i(x + q.x1, y + q.y1);
      glTexCoord2f(q.u0, q.v1), glVertex2i(x + q.x0, y + q.y1);
    }
    glEnd();
  }
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(static_cast<GLenum>(matrix_mode));
}
