// `gl` functions for evaluators (maps, grids, evaluation), the render mode with its feedback and selection
// buffers, the name stack and feedback pass-through tokens.
//
// GL writes into the feedback and selection buffers long after the call that hands them over, so the
// library owns them: a buffer stays allocated while GL holds it and is released only once GL has taken a
// new one. Leaving SELECT or FEEDBACK mode gives the script what GL wrote.
#include "gl_support.h"

#include <algorithm>
#include <memory>

namespace glscript {

namespace {

template <class T>
struct RenderBuffer {
  std::vector<T> values;
  OwnedArray owned;
};

std::unique_ptr<RenderBuffer<GLfloat>>& Feedback() {
  static auto* buffer = new std::unique_ptr<RenderBuffer<GLfloat>>;  // GL may write into it at any time
  return *buffer;
}

std::unique_ptr<RenderBuffer<GLuint>>& Selection() {
  static auto* buffer = new std::unique_ptr<RenderBuffer<GLuint>>;
  return *buffer;
}

// A zeroed buffer of `size` elements (at least one, so that its address is its own).
template <class T>
std::unique_ptr<RenderBuffer<T>> NewBuffer(lua_State* L, GLsizei size, OwnedArray::Kind kind) {
  auto buffer = std::make_unique<RenderBuffer<T>>();
  if (!PadTo(buffer->values, static_cast<size_t>(std::max(size, 1)))) MemoryError(L);
  buffer->owned.kind = kind;
  buffer->owned.data = buffer->values.data();
  buffer->owned.length = static_cast<size_t>(std::max(size, 0));
  return buffer;
}

// Buffers GL may have taken without the library being able to ask (inside Begin/End GL answers no query):
// kept until GL is seen pointing elsewhere.
template <class T>
std::vector<std::unique_ptr<RenderBuffer<T>>>& Unsure() {
  static auto* buffers = new std::vector<std::unique_ptr<RenderBuffer<T>>>;
  return *buffers;
}

// Keeps `fresh` when GL now points at it; otherwise GL refused it (in SELECT or FEEDBACK mode, a negative
// size, a bad type) and still writes into the old buffer, which therefore stays. When GL does not answer,
// both stay.
template <class T>
void Adopt(std::unique_ptr<RenderBuffer<T>>& current, std::unique_ptr<RenderBuffer<T>> fresh, GLenum pointer_pname) {
  static const char unanswered_tag = 0;
  void* const unanswered = const_cast<char*>(&unanswered_tag);
  GLvoid* pointer = unanswered;
  glGetPointerv(pointer_pname, &pointer);
  auto& unsure = Unsure<T>();
  unsure.push_back(std::move(fresh));
  if (pointer == unanswered) return;
  for (auto& buffer : unsure) {
    if (buffer->owned.data == pointer) current = std::move(buffer);
  }
  unsure.clear();  // GL points at the current buffer (or at none of the library's)
}

// The used part of the selection buffer after `hits` records (-1: it overflowed and all of it is used).
size_t SelectionValues(const RenderBuffer<GLuint>& buffer, GLint hits) {
  const size_t length = buffer.owned.length;
  if (hits < 0) return length;
  size_t used = 0;
  for (GLint h = 0; h < hits && used < length; ++h) used += 3 + static_cast<size_t>(buffer.values[used]);
  return std::min(used, length);
}

}  // namespace

const OwnedArray* FeedbackArray() { return Feedback() ? &Feedback()->owned : nullptr; }
const OwnedArray* SelectionArray() { return Selection() ? &Selection()->owned : nullptr; }

int Map(lua_State* L) {
  if (!IsName(L, 1) || !IsNumber(L, 2) || !IsNumber(L, 3)) return ArgError(L, "gl.Map");
  const GLenum target = CheckedEnum(L, 1, "gl.Map");
  const int components = MapComponents(target);
  const double u1 = Number(L, 2), u2 = Number(L, 3);
  std::vector<double> points;
  if (lua_gettop(L) > 5) {
    if (!IsNumber(L, 4) || !IsNumber(L, 5) || !IsTable(L, 6)) return ArgError(L, "gl.Map");
    int row_length = 0;
    const int rows = ReadDoubleRows(L, 6, points, row_length);
    if (rows < 0) return ArgError(L, "gl.Map");
    const int uorder = row_length / components;
    if (!PadTo(points, 1)) return MemoryError(L);
    // Each row's points start at the row itself, also when its length is no multiple of the components.
    glMap2d(target, u1, u2, components, uorder, Number(L, 4), Number(L, 5), std::max(row_length, 1), rows,
            points.data());
  } else {
    if (!IsTable(L, 4)) return ArgError(L, "gl.Map");
    const int order = ReadDoubles(L, 4, points) / components;
    if (!PadTo(points, 1)) return MemoryError(L);
    glMap1d(target, u1, u2, components, order, points.data());
  }
  return 0;
}

int MapGrid(lua_State* L) {
  const bool two_d = lua_gettop(L) >= 6;
  if (!AreNumbers(L, 1, two_d ? 6 : 3)) return ArgError(L, "gl.MapGrid");
  if (two_d) {
    glMapGrid2d(Int(L, 1), Number(L, 2), Number(L, 3), Int(L, 4), Number(L, 5), Number(L, 6));
  } else {
    glMapGrid1d(Int(L, 1), Number(L, 2), Number(L, 3));
  }
  return 0;
}

int EvalCoord(lua_State* L) {
  const int n = lua_gettop(L);
  if (n == 0) return 0;
  if (IsTable(L, 1)) {
    std::vector<double> u;
    const int count = ReadDoubles(L, 1, u);
    if (count == 1) {
      glEvalCoord1dv(u.data());
    } else if (count >= 2) {
      glEvalCoord2dv(u.data());
    }  // an empty table evaluates nothing
    return 0;
  }
  if (!AreNumbers(L, 1, std::min(n, 2))) return ArgError(L, "gl.EvalCoord");
  if (n == 1) {
    glEvalCoord1d(Number(L, 1));
  } else {
    glEvalCoord2d(Number(L, 1), Number(L, 2));
  }
  return 0;
}

int EvalMesh(lua_State* L) {
  const int n = lua_gettop(L);
  if (!IsName(L, 1) || n < 3) return ArgError(L, "gl.EvalMesh");
  if (!AreNumbers(L, 3, n)) return ArgError(L, "gl.EvalMesh");
  const GLenum mode = CheckedEnum(L, 1, "gl.EvalMesh");
  // Points evaluated: beyond the limit one call would run for minutes.
  const auto span = [](double a, double b) { return b >= a ? b - a + 1 : 0.0; };
  const double points = span(Int(L, 2), Int(L, 3)) * (n < 5 ? 1.0 : span(Int(L, 4), Int(L, 5)));
  if (points > static_cast<double>(kMaxValues)) return ArgError(L, "gl.EvalMesh");
  if (n < 5) {
    glEvalMesh1(mode, Int(L, 2), Int(L, 3));
  } else {
    glEvalMesh2(mode, Int(L, 2), Int(L, 3), Int(L, 4), Int(L, 5));
  }
  return 0;
}

int EvalPoint(lua_State* L) {
  const int n = lua_gettop(L);
  if (!AreNumbers(L, 1, std::min(n, 2))) return ArgError(L, "gl.EvalPoint");
  if (n == 1) {
    glEvalPoint1(Int(L, 1));
  } else {
    glEvalPoint2(Int(L, 1), Int(L, 2));
  }
  return 0;
}

int FeedbackBuffer(lua_State* L) {
  if (!IsNumber(L, 1) || !IsName(L, 2)) return ArgError(L, "gl.FeedbackBuffer");
  const GLsizei size = Int(L, 1);
  const GLenum type = CheckedEnum(L, 2, "gl.FeedbackBuffer");
  if (size > static_cast<GLsizei>(kMaxValues)) return ArgError(L, "gl.FeedbackBuffer");
  auto buffer = NewBuffer<GLfloat>(L, size, OwnedArray::Floats);
  glFeedbackBuffer(size, type, buffer->values.data());
  Adopt(Feedback(), std::move(buffer), GL_FEEDBACK_BUFFER_POINTER);
  return 0;
}

int SelectBuffer(lua_State* L) {
  if (!IsNumber(L, 1)) return ArgError(L, "gl.SelectBuffer");
  const GLsizei size = Int(L, 1);
  if (size > static_cast<GLsizei>(kMaxValues)) return ArgError(L, "gl.SelectBuffer");
  // The result (the new buffer's zeros) is made before GL gets the buffer: nothing may raise after that.
  const size_t length = static_cast<size_t>(std::max(size, 0));
  lua_createtable(L, static_cast<int>(length), 0);
  for (size_t k = 0; k < length; ++k) SetTableNumber(L, static_cast<int>(k + 1), 0);
  auto buffer = NewBuffer<GLuint>(L, size, OwnedArray::Uints);
  glSelectBuffer(size, buffer->values.data());
  Adopt(Selection(), std::move(buffer), GL_SELECTION_BUFFER_POINTER);
  return 1;
}

int RenderMode(lua_State* L) {
  const GLenum mode = NameArgument(L, 1, "gl.RenderMode");
  GLint previous = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &previous);
  const GLint count = glRenderMode(mode);
  // Leaving SELECT gives the hit records, leaving FEEDBACK the feedback values, each as GL wrote them.
  if (previous == GL_SELECT) {
    const auto& buffer = Selection();
    PushNumbers(L, buffer ? buffer->values.data() : nullptr, buffer ? SelectionValues(*buffer, count) : 0);
  } else if (previous == GL_FEEDBACK) {
    const auto& buffer = Feedback();
    const size_t length = buffer ? buffer->owned.length : 0;
    PushNumbers(L, buffer ? buffer->values.data() : nullptr, count < 0 ? length : std::min<size_t>(count, length));
  } else {
    return 0;
  }
  lua_pushnumber(L, count);
  return 2;
}

int InitNames(lua_State*) {
  glInitNames();
  return 0;
}

int LoadName(lua_State* L) {
  if (!IsNumber(L, 1)) return ArgError(L, "gl.LoadName");
  glLoadName(Uint(L, 1));
  return 0;
}

int PushName(lua_State* L) {
  if (!IsNumber(L, 1)) return ArgError(L, "gl.PushName");
  glPushName(Uint(L, 1));
  return 0;
}

int PopName(lua_State*) {
  glPopName();
  return 0;
}

int PassThrough(lua_State* L) {
  if (!IsNumber(L, 1)) return NameError(L, "gl.PassThrough");
  glPassThrough(static_cast<float>(Number(L, 1)));
  return 0;
}

}  // namespace glscript
