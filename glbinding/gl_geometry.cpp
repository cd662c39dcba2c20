// `gl` functions that specify geometry: immediate-mode primitives and attributes, rectangles, the six client
// arrays with the draw calls that read them, the client attribute stack, and display lists. The arrays'
// bookkeeping (what GL may read, and the bound the draw calls are checked against) is in gl_arrays.cpp.
#include "gl_arrays.h"

#include <cstdint>
#include <memory>

namespace glscript {

namespace {

// While a list is compiled, Mesa faults at gl.EndList when the list calls a list that does not exist and
// then opens a primitive: every list called then must exist.
bool ListsExist(const std::vector<float>& lists, int count) {
  GLint base = 0;
  QueryInt(GL_LIST_BASE, base);
  for (int k = 0; k < count; ++k) {
    const float v = lists[k];
    if (!(v >= 0 && v < 4294967296.0f) || v != static_cast<float>(static_cast<int64_t>(v))) return false;
    if (!glIsList(static_cast<GLuint>(base) + static_cast<GLuint>(static_cast<int64_t>(v)))) return false;
  }
  return true;
}

// The sized array functions: gl.VertexPointer({{x, y}, ...}) or gl.VertexPointer({x, y, ...}, 2).
template <void (*Call)(GLint, GLenum, GLsizei, const GLvoid*)>
int SizedPointer(lua_State* L, Slot s, const char* fn) {
  if (!IsTable(L, 1)) return ArgError(L, fn);
  auto array = std::make_unique<ClientArray>();
  int components = 0;
  if (IsNumber(L, 2)) {
    components = Int(L, 2);
    ReadDoubles(L, 1, array->doubles);
  } else if (ReadDoubleRows(L, 1, array->doubles, components) < 0) {
    return ArgError(L, fn);
  }
  array->Seal(s, components);
  InstallArray(std::move(array), [components](const void* data) { Call(components, GL_DOUBLE, 0, data); });
  return 0;
}

// The values of a vector call (gl.Vertex, gl.Color, ...): the entries of a table in argument 1, or
// number arguments of which at most the first four are kept.
struct VectorArgs {
  std::vector<double> values;
  double args[4] = {0, 0, 0, 0};
  const double* v = args;  // the values to hand to GL
  int count = 0;           // how many the script gave
};

// Reads a table, or `tested` arguments that must all be numbers; false when they are not.
bool ReadVectorArgs(lua_State* L, int tested, VectorArgs& a) {
  if (IsTable(L, 1)) {
    a.count = ReadDoubles(L, 1, a.values);
    a.v = a.values.data();
    return true;
  }
  for (int i = 1; i <= tested; ++i) {  // one pass: each argument is converted once
    const double x = lua_tonumber(L, i);
    if (x == 0 && !IsNumber(L, i)) return false;  // 0 is also what a non-number converts to
    if (i <= 4) a.args[i - 1] = x;
  }
  a.count = tested;
  return true;
}

}  // namespace

int Begin(lua_State* L) {
  BeginPrimitive(NameArgument(L, 1, "gl.Begin"));
  return 0;
}

int End(lua_State*) {
  EndPrimitive();
  return 0;
}

int Vertex(lua_State* L) {
  const int n = lua_gettop(L);
  VectorArgs a;
  if (n <= 1 && !IsTable(L, 1)) {
    if (n == 1 && IsNumber(L, 1)) NoteTypeFault(2, kNumberArg);  // a second coordinate is missing
    return ArgError(L, "gl.Vertex");
  }
  if (!ReadVectorArgs(L, n, a)) return ArgError(L, "gl.Vertex");
  switch (std::min(a.count, 4)) {
    case 2: glVertex2dv(a.v); break;
    case 3: glVertex3dv(a.v); break;
    case 4: glVertex4dv(a.v); break;
    default: break;  // a table of 0 or 1 entries draws nothing
  }
  return 0;
}

int Color(lua_State* L) {
  VectorArgs a;
  if (!ReadVectorArgs(L, std::min(lua_gettop(L), 4), a)) return ArgError(L, "gl.Color");
  const bool numbers = a.v == a.args;  // numbers go to glColor3d/4d, tables to glColor3dv/4dv
  switch (std::min(a.count, 4)) {
    case 3: numbers ? glColor3d(a.v[0], a.v[1], a.v[2]) : glColor3dv(a.v); break;
    case 4: numbers ? glColor4d(a.v[0], a.v[1], a.v[2], a.v[3]) : glColor4dv(a.v); break;
    default: break;  // fewer than three values set nothing
  }
  return 0;
}

int Normal(lua_State* L) {
  if (IsTable(L, 1)) {
    if (lua_objlen(L, 1) < 3) return ArgError(L, "gl.Normal");
    std::vector<double> values;
    ReadDoubles(L, 1, values);
    glNormal3dv(values.data());
    return 0;
  }
  if (!AreNumbers(L, 1, 3)) return ArgError(L, "gl.Normal");
  glNormal3d(Number(L, 1), Number(L, 2), Number(L, 3));
  return 0;
}

int TexCoord(lua_State* L) {
  const int n = std::min(lua_gettop(L), 4);
  VectorArgs a;
  if ((n == 0 && !IsTable(L, 1)) || !ReadVectorArgs(L, n, a)) return ArgError(L, "gl.TexCoord");
  switch (a.count) {  // a table is used only with 1 to 4 entries
    case 1: glTexCoord1dv(a.v); break;
    case 2: glTexCoord2dv(a.v); break;
    case 3: glTexCoord3dv(a.v); break;
    case 4: glTexCoord4dv(a.v); break;
    default: break;
  }
  return 0;
}

int Index(lua_State* L) {
  if (IsTable(L, 1)) {
    std::vector<double> values;
    ReadDoubles(L, 1, values);
    if (!PadTo(values, 1)) return MemoryError(L);
    glIndexdv(values.data());
  } else if (IsNumber(L, 1)) {
    glIndexd(Number(L, 1));
  } else {
    return ArgError(L, "gl.Index");
  }
  return 0;
}

int EdgeFlag(lua_State* L) {
  if (IsTable(L, 1)) {
    std::vector<uint8_t> flags;
    ReadFlags(L, 1, flags);
    if (!PadTo(flags, 1)) return MemoryError(L);
    glEdgeFlagv(flags.data());
  } else if (IsBoolean(L, 1)) {
    glEdgeFlag(lua_toboolean(L, 1));
  } else {
    return ArgError(L, "gl.EdgeFlag");
  }
  return 0;
}

int RasterPos(lua_State* L) {
  VectorArgs a;
  if (!ReadVectorArgs(L, std::min(lua_gettop(L), 4), a)) return ArgError(L, "gl.RasterPos");
  switch (std::min(a.count, 4)) {
    case 2: glRasterPos2dv(a.v); break;
    case 3: glRasterPos3dv(a.v); break;
    case 4: glRasterPos4dv(a.v); break;
    default: break;
  }
  return 0;
}

int Rect(lua_State* L) {
  if (IsTable(L, 1) && IsTable(L, 2)) {
    std::vector<double> v1, v2;
    ReadDoubles(L, 1, v1);
    ReadDoubles(L, 2, v2);
    if (!PadTo(v1, 2) || !PadTo(v2, 2)) return MemoryError(L);
    glRectdv(v1.data(), v2.data());
  } else if (AreNumbers(L, 1, 4)) {
    glRectd(Number(L, 1), Number(L, 2), Number(L, 3), Number(L, 4));
  } else {
    return ArgError(L, "gl.Rect");
  }
  return 0;
}

int ArrayElement(lua_State* L) {
  if (!IsNumber(L, 1)) return ArgError(L, "gl.ArrayElement");
  const GLint i = Int(L, 1);
  const size_t limit = ElementLimit();
  if (limit != SIZE_MAX && (i < 0 || static_cast<size_t>(i) >= limit)) return ArgError(L, "gl.ArrayElement");
  glArrayElement(i);
  return 0;
}

int DrawArrays(lua_State* L) {
  if (!IsName(L, 1) || !IsNumber(L, 2) || !IsNumber(L, 3)) return ArgError(L, "gl.DrawArrays");
  const GLenum mode = CheckedEnum(L, 1, "gl.DrawArrays");
  const GLint first = Int(L, 2);
  const GLsizei count = Int(L, 3);
  const size_t limit = ElementLimit();
  if (count > 0 && limit != SIZE_MAX &&
      (first < 0 || static_cast<size_t>(first) + static_cast<size_t>(count) > limit)) {
    return ArgError(L, "gl.DrawArrays");  // the range runs past the enabled arrays
  }
  ++draw_calls;
  glDrawArrays(mode, first, count);
  return 0;
}

int DrawElements(lua_State* L) {
  if (!IsName(L, 1) || !IsTable(L, 2)) return ArgError(L, "gl.DrawElements");
  const GLenum mode = CheckedEnum(L, 1, "gl.DrawElements");
  std::vector<uint32_t> indices;
  const int count = ReadInts(L, 2, indices);
  const size_t limit = ElementLimit();
  for (uint32_t i : indices) {
    if (i >= limit) return ArgError(L, "gl.DrawElements");  // an index past the enabled arrays
  }
  if (!PadTo(indices, 1)) return MemoryError(L);
  ++draw_calls;
  glDrawElements(mode, count, GL_UNSIGNED_INT, indices.data());
  return 0;
}

int VertexPointer(lua_State* L) { return SizedPointer<glVertexPointer>(L, kVertex, "gl.VertexPointer"); }
int ColorPointer(lua_State* L) { return SizedPointer<glColorPointer>(L, kColor, "gl.ColorPointer"); }
int TexCoordPointer(lua_State* L) { return SizedPointer<glTexCoordPointer>(L, kTexCoord, "gl.TexCoordPointer"); }

int NormalPointer(lua_State* L) {
  if (!IsTable(L, 1)) return ArgError(L, "gl.NormalPointer");
  auto array = std::make_unique<ClientArray>();
  int row_length = 0;
  if (ReadDoubleRows(L, 1, array->doubles, row_length) < 0) ReadDoubles(L, 1, array->doubles);
  array->Seal(kNormal, 3);
  InstallArray(std::move(array), [](const void* data) { glNormalPointer(GL_DOUBLE, 0, data); });
  return 0;
}

int IndexPointer(lua_State* L) {
  if (!IsTable(L, 1)) return ArgError(L, "gl.IndexPointer");
  auto array = std::make_unique<ClientArray>();
  ReadDoubles(L, 1, array->doubles);
  array->Seal(kIndex, 1);
  InstallArray(std::move(array), [](const void* data) { glIndexPointer(GL_DOUBLE, 0, data); });
  return 0;
}

int EdgeFlagPointer(lua_State* L) {
  if (!IsTable(L, 1)) return ArgError(L, "gl.EdgeFlagPointer");
  auto array = std::make_unique<ClientArray>();
  ReadFlags(L, 1, array->flags);
  array->Seal(kEdgeFlag, 1);
  InstallArray(std::move(array), [](const void* data) { glEdgeFlagPointer(0, data); });
  return 0;
}

int EnableClientState(lua_State* L) {
  const GLenum array = NameArgument(L, 1, "gl.EnableClientState");
  if (IsForeignArray(array)) return ArgError(L, "gl.EnableClientState");  // no pointer bounds it
  glEnableClientState(array);
  AfterArrayChange();
  return 0;
}

int DisableClientState(lua_State* L) {
  glDisableClientState(NameArgument(L, 1, "gl.DisableClientState"));
  AfterArrayChange();
  return 0;
}

int PushClientAttrib(lua_State* L) {
  glPushClientAttrib(NameArgument(L, 1, "gl.PushClientAttrib"));
  ArraysChanged();  // the current state stays as it was; asking GL again costs one pass
  return 0;
}

int PopClientAttrib(lua_State*) {
  glPopClientAttrib();
  AfterArrayChange();
  return 0;
}

int NewList(lua_State* L) {
  if (!IsNumber(L, 1) || !IsName(L, 2)) return ArgError(L, "gl.NewList");
  glNewList(Uint(L, 1), CheckedEnum(L, 2, "gl.NewList"));
  UpdateCompiling();
  return 0;
}

int EndList(lua_State*) {
  glEndList();
  UpdateCompiling();
  return 0;
}

int CallList(lua_State* L) {
  if (!IsNumber(L, 1) || !CallOneList(Uint(L, 1))) return ArgError(L, "gl.CallList");
  return 0;
}

int CallLists(lua_State* L) {
  if (!IsTable(L, 1)) return ArgError(L, "gl.CallLists");
  std::vector<float> lists;
  const int count = ReadFloats(L, 1, lists);
  if (!PadTo(lists, 1)) return MemoryError(L);
  if (CompilingList() && !ListsExist(lists, count)) return ArgError(L, "gl.CallLists");
  BeforeLists();  // a list may begin a primitive
  ++draw_calls;
  glCallLists(count, GL_FLOAT, lists.data());
  AfterLists();
  return 0;
}

int GenLists(lua_State* L) {
  if (!IsNumber(L, 1)) return ArgError(L, "gl.GenLists");
  const GLsizei range = Int(L, 1);
  if (range > kMaxNames) return ArgError(L, "gl.GenLists");
  lua_pushnumber(L, glGenLists(range));
  return 1;
}

int DeleteLists(lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2)) return ArgError(L, "gl.DeleteLists");
  const GLsizei range = Int(L, 2);
  if (range > kMaxNames) return ArgError(L, "gl.DeleteLists");
  glDeleteLists(Uint(L, 1), range);
  return 0;
}

int ListBase(lua_State* L) {
  if (!IsNumber(L, 1)) return ArgError(L, "gl.ListBase");
  glListBase(Uint(L, 1));
  return 0;
}

}  // namespace glscript
