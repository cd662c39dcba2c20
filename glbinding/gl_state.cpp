// `gl` functions that set state and return nothing: capabilities, clears, tests, masks, matrices, viewport,
// clip planes, lighting, materials, fog, hints, rasterisation settings and the attribute stack.
#include "gl_support.h"

namespace glscript {

namespace {

// A call with two name arguments: gl.BlendFunc("SRC_ALPHA", "ONE_MINUS_SRC_ALPHA").
template <void (*Call)(GLenum, GLenum)>
int TwoNames(lua_State* L, const char* fn) {
  // Both arguments are type-tested before either is converted, so a non-name in argument 2 raises
  // the argument message even when argument 1 names nothing; CheckedEnum then raises the name
  // message for a name that names nothing.
  if (!AreNames(L, 1, 2)) return ArgError(L, fn);
  const GLenum a = CheckedEnum(L, 1, fn);
  const GLenum b = CheckedEnum(L, 2, fn);
  // GL is called only after both conversions, because a failing conversion leaves by unwinding and
  // GL must not see half-checked arguments.
  Call(a, b);
  return 0;
}

// A mask argument (a 0/1 string or a number) as the only argument: gl.StencilMask("11111111").
template <void (*Call)(GLuint)>
int OneMask(lua_State* L, const char* fn) {
  uint32_t mask = 0;
  // ReadMask goes by exact Lua type: the string "10" is read as binary digits and gives 2, while
  // the number 10 gives 10.
  if (!ReadMask(L, 1, mask)) return ArgError(L, fn);
  Call(mask);
  return 0;
}

// A call taking a column-major 4x4 matrix as a table of at least 16 numbers.
template <void (*Call)(const GLdouble*)>
int Matrix(lua_State* L, const char* fn) {
  // Only a minimum length is enforced; a longer table is read whole, but GL takes only the first
  // 16 values. Non-numbers among them read as 0.
  if (!IsTable(L, 1) || lua_objlen(L, 1) < 16) return ArgError(L, fn);
  std::vector<double> m;
  ReadDoubles(L, 1, m);
  Call(m.data());
  return 0;
}

// The attribute groups on GL's attribute stack, as far as the library can tell: one mask per level, pushed
// by gl.PushAttrib when GL took it. Levels the library did not see pushed (a display list pushes too) count
// as holding every group.
std::vector<GLbitfield>& PushedGroups() {
  // Allocated once and never freed, so the list outlives static destruction and stays usable by
  // any late call.
  static auto* groups = new std::vector<GLbitfield>;
  return *groups;
}

// GL's attribute stack depth, or -1 when GL does not answer (inside Begin/End).
GLint StackDepth() {
  GLint depth[4] = {-1, -1, -1, -1};
  // glGetIntegerv writes nothing when the query fails, so depth[0] keeps its -1.
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, depth);
  return depth[0];
}

// The depth, with the library's list of pushed groups brought to it when they disagree.
GLint AttribDepth() {
  const GLint depth = StackDepth();
  auto& groups = PushedGroups();
  // On a mismatch the whole list is rebuilt with every level holding all groups. For example, 2
  // recorded masks against a GL depth of 3 give 3 all-ones masks, and the known masks are lost. A
  // depth of -1 leaves the list untouched.
  if (depth >= 0 && groups.size() != static_cast<size_t>(depth)) groups.assign(depth, ~GLbitfield{0});
  return depth;
}

}  // namespace

bool TextureGroupSaved() {
  // Resynchronised first, so levels that GL pushed without gl.PushAttrib count as holding the
  // texture group. An empty list (depth 0) gives false.
  AttribDepth();
  for (GLbitfield groups : PushedGroups()) {
    if (groups & GL_TEXTURE_BIT) return true;
  }
  return false;
}

int Accum(lua_State* L) {
  // The name is checked and converted before argument 2 is tested, so an unknown name raises the
  // name message even when the value is missing.
  if (!IsName(L, 1)) return ArgError(L, "gl.Accum");
  const GLenum op = CheckedEnum(L, 1, "gl.Accum");
  if (!IsNumber(L, 2)) return ArgError(L, "gl.Accum");
  glAccum(op, static_cast<float>(Number(L, 2)));
  return 0;
}

int AlphaFunc(lua_State* L) {
  if (!IsName(L, 1)) return ArgError(L, "gl.AlphaFunc");
  const GLenum func = CheckedEnum(L, 1, "gl.AlphaFunc");
  if (!IsNumber(L, 2)) return ArgError(L, "gl.AlphaFunc");
  glAlphaFunc(func, static_cast<float>(Number(L, 2)));
  return 0;
}

int BlendFunc(lua_State* L) { return TwoNames<glBlendFunc>(L, "gl.BlendFunc"); }

int Clear(lua_State* L) { return OneName<glClear>(L, "gl.Clear"); }

int ClearAccum(lua_State* L) {
  if (!AreNumbers(L, 1, 4)) return ArgError(L, "gl.ClearAccum");
  glClearAccum(Number(L, 1), Number(L, 2), Number(L, 3), Number(L, 4));
  return 0;
}

int ClearColor(lua_State* L) {
  if (!AreNumbers(L, 1, 4)) return ArgError(L, "gl.ClearColor");
  glClearColor(Number(L, 1), Number(L, 2), Number(L, 3), Number(L, 4));
  return 0;
}

int ClearDepth(lua_State* L) {
  if (!IsNumber(L, 1)) return ArgError(L, "gl.ClearDepth");
  glClearDepth(Number(L, 1));
  return 0;
}

int ClearIndex(lua_State* L) {
  if (!IsNumber(L, 1)) return ArgError(L, "gl.ClearIndex");
  glClearIndex(static_cast<float>(Number(L, 1)));
  return 0;
}

int ClearStencil(lua_State* L) {
  if (!IsNumber(L, 1)) return ArgError(L, "gl.ClearStencil");
  // Int truncates toward zero and keeps the low 32 bits; NaN and out-of-range numbers become 0.
  glClearStencil(Int(L, 1));
  return 0;
}

int ClipPlane(lua_State* L) {
  if (!IsName(L, 1) || !IsTable(L, 2)) return ArgError(L, "gl.ClipPlane");
  const GLenum plane = CheckedEnum(L, 1, "gl.ClipPlane");
  std::vector<double> equation;
  // The table may have any length. Padding with zeros turns {1, 0} into {1, 0, 0, 0}, so GL always
  // reads four values; a longer table keeps its extra values unused.
  ReadDoubles(L, 2, equation);
  if (!PadTo(equation, 4)) return MemoryError(L);
  glClipPlane(plane, equation.data());
  return 0;
}

int ColorMask(lua_State* L) {
  for (int i = 1; i <= 4; ++i) {
    // Each of the four must be an exact boolean; nil or a number is refused, and the loop stops at
    // the first failure.
    if (!IsBoolean(L, i)) return ArgError(L, "gl.ColorMask");
  }
  glColorMask(lua_toboolean(L, 1), lua_toboolean(L, 2), lua_toboolean(L, 3), lua_toboolean(L, 4));
  return 0;
}

int ColorMaterial(lua_State* L) { return TwoNames<glColorMaterial>(L, "gl.ColorMaterial"); }
int CullFace(lua_State* L) { return OneName<glCullFace>(L, "gl.CullFace"); }
int DepthFunc(lua_State* L) { return OneName<glDepthFunc>(L, "gl.DepthFunc"); }

int DepthMask(lua_State* L) {
  if (!IsBoolean(L, 1)) return ArgError(L, "gl.DepthMask");
  glDepthMask(lua_toboolean(L, 1));
  return 0;
}

int DepthRange(lua_State* L) {
  if (!AreNumbers(L, 1, 2)) return ArgError(L, "gl.DepthRange");
  glDepthRange(Number(L, 1), Number(L, 2));
  return 0;
}

// DisableCapability also keeps the client-array bookkeeping that bounds the draw calls, which a
// plain glDisable would skip.
int Disable(lua_State* L) { return OneName<DisableCapability>(L, "gl.Disable"); }
int DrawBuffer(lua_State* L) { return OneName<glDrawBuffer>(L, "gl.DrawBuffer"); }
int Enable(lua_State* L) {
  // a client array that no pointer bounds is refused
  if (!EnableCapability(NameArgument(L, 1, "gl.Enable"))) return ArgError(L, "gl.Enable");
  return 0;
}

int Finish(lua_State*) {
  glFinish();
  return 0;
}

int Flush(lua_State*) {
  glFlush();
  return 0;
}

int Fog(lua_State* L) {
  // The table is built once. The third form lets a name value pass as an integer, as in
  // gl.Fog("FOG_MODE", "LINEAR"), converted without the name check.
  static const ParameterCalls calls = {
      [](const GLenum* n, const float* v) { glFogfv(n[0], v); },
      [](const GLenum* n, float v) { glFogf(n[0], v); },
      [](const GLenum* n, GLint v) { glFogi(n[0], v); },
  };
  // One leading name (the fog parameter) precedes the value.
  return SetParameter(L, "gl.Fog", 1, calls);
}

int FrontFace(lua_State* L) { return OneName<glFrontFace>(L, "gl.FrontFace"); }

int Frustum(lua_State* L) {
  if (!AreNumbers(L, 1, 6)) return ArgError(L, "gl.Frustum");
  glFrustum(Number(L, 1), Number(L, 2), Number(L, 3), Number(L, 4), Number(L, 5), Number(L, 6));
  return 0;
}

int Hint(lua_State* L) { return TwoNames<glHint>(L, "gl.Hint"); }
int IndexMask(lua_State* L) { return OneMask<glIndexMask>(L, "gl.IndexMask"); }

int Light(lua_State* L) {
  // Two leading names (light, parameter); with no name form, a name value is refused with the
  // argument message.
  static const ParameterCalls calls = {
      [](const GLenum* n, const float* v) { glLightfv(n[0], n[1], v); },
      [](const GLenum* n, float v) { glLightf(n[0], n[1], v); },
      nullptr,
  };
  return SetParameter(L, "gl.Light", 2, calls);
}

int LightModel(lua_State* L) {
  static const ParameterCalls calls = {
      [](const GLenum* n, const float* v) { glLightModelfv(n[0], v); },
      [](const GLenum* n, float v) { glLightModelf(n[0], v); },
      nullptr,
  };
  return SetParameter(L, "gl.LightModel", 1, calls);
}

int LineStipple(lua_State* L) {
  uint32_t pattern = 0;
  // The repeat count is tested before the pattern. Only the pattern's low 16 bits reach GL, so the
  // number 65537 gives the pattern 1.
  if (!IsNumber(L, 1) || !ReadMask(L, 2, pattern)) return ArgError(L, "gl.LineStipple");
  glLineStipple(Int(L, 1), static_cast<GLushort>(pattern & 0xFFFFu));
  return 0;
}

int LineWidth(lua_State* L) {
  if (!IsNumber(L, 1)) return ArgError(L, "gl.LineWidth");
  glLineWidth(static_cast<float>(Number(L, 1)));
  return 0;
}

int LoadIdentity(lua_State*) {
  glLoadIdentity();
  return 0;
}

int LoadMatrix(lua_State* L) { return Matrix<glLoadMatrixd>(L, "gl.LoadMatrix"); }
int LogicOp(lua_State* L) { return OneName<glLogicOp>(L, "gl.LogicOp"); }

int Material(lua_State* L) {
  static const ParameterCalls calls = {
      [](const GLenum* n, const float* v) { glMaterialfv(n[0], n[1], v); },
      [](const GLenum* n, float v) { glMaterialf(n[0], n[1], v); },
      nullptr,
  };
  return SetParameter(L, "gl.Material", 2, calls);
}

int MatrixMode(lua_State* L) { return OneName<glMatrixMode>(L, "gl.MatrixMode"); }
int MultMatrix(lua_State* L) { return Matrix<glMultMatrixd>(L, "gl.MultMatrix"); }

int Ortho(lua_State* L) {
  if (!AreNumbers(L, 1, 6)) return NameError(L, "gl.Ortho");
  glOrtho(Number(L, 1), Number(L, 2), Number(L, 3), Number(L, 4), Number(L, 5), Number(L, 6));
  return 0;
}

int PointSize(lua_State* L) {
  if (!IsNumber(L, 1)) return NameError(L, "gl.PointSize");
  glPointSize(static_cast<float>(Number(L, 1)));
  return 0;
}

int PolygonMode(lua_State* L) { return TwoNames<glPolygonMode>(L, "gl.PolygonMode"); }

int PolygonOffset(lua_State* L) {
  if (!AreNumbers(L, 1, 2)) return NameError(L, "gl.PolygonOffset");
  glPolygonOffset(static_cast<float>(Number(L, 1)), static_cast<float>(Number(L, 2)));
  return 0;
}

int PopAttrib(lua_State*) {
  // Taken before the pop so the change in GL's depth shows whether a level really went.
  const GLint before = AttribDepth();
  glPopAttrib();
  // The top mask is dropped only when GL's depth fell by exactly one. For example, a depth of 2
  // becoming 1 pops one mask, while a pop at depth 0 changes nothing.
  if (before > 0 && StackDepth() == before - 1) PushedGroups().pop_back();  // GL popped one level
  // Resynchronises again in case GL's depth moved otherwise, resetting the list to all-groups
  // levels.
  AttribDepth();
  return 0;
}

int PopMatrix(lua_State*) {
  glPopMatrix();
  return 0;
}

int PushAttrib(lua_State* L) {
  const GLbitfield mask = NameArgument(L, 1, "gl.PushAttrib");
  // Read before the push so the push can be confirmed by the depth rising by one.
  const GLint before = AttribDepth();
  glPushAttrib(mask);
  // The mask is recorded only when GL took the push; a push that GL refuses leaves the depth
  // unchanged and records nothing, so TextureGroupSaved sees only levels GL holds.
  if (before >= 0 && StackDepth() == before + 1) PushedGroups().push_back(mask);
  AttribDepth();
  return 0;
}

int PushMatrix(lua_State*) {
  glPushMatrix();
  return 0;
}

int ReadBuffer(lua_State* L) { return OneName<glReadBuffer>(L, "gl.ReadBuffer"); }

int Rotate(lua_State* L) {
  if (!AreNumbers(L, 1, 4)) return ArgError(L, "gl.Rotate");
  glRotated(Number(L, 1), Number(L, 2), Number(L, 3), Number(L, 4));
  return 0;
}

int Scale(lua_State* L) {
  if (!AreNumbers(L, 1, 3)) return ArgError(L, "gl.Scale");
  glScaled(Number(L, 1), Number(L, 2), Number(L, 3));
  return 0;
}

int Scissor(lua_State* L) {
  if (!AreNumbers(L, 1, 4)) return ArgError(L, "gl.Scissor");
  // Each value is truncated to a 32-bit integer, so a fractional or negative size reaches GL as
  // truncated.
  glScissor(Int(L, 1), Int(L, 2), Int(L, 3), Int(L, 4));
  return 0;
}

int ShadeModel(lua_State* L) { return OneName<glShadeModel>(L, "gl.ShadeModel"); }

int StencilFunc(lua_State* L) {
  // The function name and the reference value are type-tested first; the name is converted next,
  // then the mask is read, so the first failing step picks the message.
  if (!IsName(L, 1) || !IsNumber(L, 2)) return ArgError(L, "gl.StencilFunc");
  const GLenum func = CheckedEnum(L, 1, "gl.StencilFunc");
  uint32_t mask = 0;
  if (!ReadMask(L, 3, mask)) return ArgError(L, "gl.StencilFunc");
  // The reference value goes through Int; the mask keeps all 32 bits from ReadMask.
  glStencilFunc(func, Int(L, 2), mask);
  return 0;
}

int StencilMask(lua_State* L) { return OneMask<glStencilMask>(L, "gl.StencilMask"); }

int StencilOp(lua_State* L) {
  // All three names are type-tested before any is converted, so a type fault takes precedence over
  // an unknown name.
  if (!AreNames(L, 1, 3)) return ArgError(L, "gl.StencilOp");
  const GLenum fail = CheckedEnum(L, 1, "gl.StencilOp");
  const GLenum zfail = CheckedEnum(L, 2, "gl.StencilOp");
  const GLenum zpass = CheckedEnum(L, 3, "gl.StencilOp");
  glStencilOp(fail, zfail, zpass);
  return 0;
}

int Translate(lua_State* L) {
  if (!AreNumbers(L, 1, 3)) return ArgError(L, "gl.Translate");
  glTranslated(Number(L, 1), Number(L, 2), Number(L, 3));
  return 0;
}

int Viewport(lua_State* L) {
  if (!AreNumbers(L, 1, 4)) return ArgError(L, "gl.Viewport");
  // The four values are truncated the same way as in gl.Scissor.
  glViewport(Int(L, 1), Int(L, 2), Int(L, 3), Int(L, 4));
  return 0;
}

}  // namespace glscript
