// `gl` functions that specify geometry: immediate-mode primitives and attributes, rectangles, the six client
// arrays with the draw calls that read them, the client attribute stack, and display lists.
//
// The client arrays are copies of Lua tables that GL reads at draw time. The library keeps each alive while
// any GL state (the current one, or one saved by PushClientAttrib) can point at it, and checks every draw
// call against the real length of the arrays it will read, so GL never reads past or after one.
//
// That bound is asked of GL once and kept until something may change the client arrays: every such call
// (a ...Pointer call, Enable/DisableClientState, Push/PopClientAttrib, gl.Enable/gl.Disable of an array,
// a display list that may enable one, a new script state) calls ArraysChanged or AfterArrayChange. A frame of
// Begin/Vertex/End with no such call asks GL nothing.
#include "gl_support.h"

#include <cstdint>
#include <memory>

namespace glscript {

namespace {

enum Slot { kColor, kEdgeFlag, kIndex, kNormal, kTexCoord, kVertex, kSlots };

struct SlotInfo {
  GLenum capability;  // for glIsEnabled
  GLenum pointer;     // for glGetPointerv
};
constexpr SlotInfo kSlotInfo[kSlots] = {
    {GL_COLOR_ARRAY, GL_COLOR_ARRAY_POINTER},
    {GL_EDGE_FLAG_ARRAY, GL_EDGE_FLAG_ARRAY_POINTER},
    {GL_INDEX_ARRAY, GL_INDEX_ARRAY_POINTER},
    {GL_NORMAL_ARRAY, GL_NORMAL_ARRAY_POINTER},
    {GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_POINTER},
    {GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_POINTER},
};

struct ClientArray {
  Slot slot = kVertex;
  int components = 1;              // values per array element
  std::vector<double> doubles;     // every slot but the edge flags
  std::vector<uint8_t> flags;      // the edge flags
  OwnedArray owned;                // what the array really holds, for gl.GetPointer

  void Seal(Slot s, int values_per_element) {
    slot = s;
    components = values_per_element;
    const bool edge = s == kEdgeFlag;
    owned.kind = edge ? OwnedArray::Flags : OwnedArray::Doubles;
    owned.length = edge ? flags.size() : doubles.size();
    // An empty array still gets its own address, so that GL's pointer tells it apart from "none".
    if (edge ? !PadTo(flags, 1) : !PadTo(doubles, 1)) owned.length = 0;
    owned.data = edge ? static_cast<const void*>(flags.data()) : static_cast<const void*>(doubles.data());
  }
  size_t Elements() const { return components > 0 ? owned.length / static_cast<size_t>(components) : 0; }
};

// How many elements a draw call may use under one client-array state: over the enabled arrays (`enabled`),
// and over all six as if each were enabled (`any`, the bound after a display list that may enable arrays).
struct Bound {
  size_t enabled = SIZE_MAX;
  size_t any = SIZE_MAX;
};

struct ClientArrays {
  std::unique_ptr<ClientArray> slot[kSlots];
  // Replaced arrays that a state saved by PushClientAttrib (or restored by PopClientAttrib) may still name,
  // and new arrays GL may have taken without the library being able to ask.
  std::vector<std::unique_ptr<ClientArray>> retired;
  // The bound of GL's current client-array state, valid until a call may have changed that state.
  Bound bound;
  bool bound_valid = false;
  size_t query_passes = 0;  // times GL was asked for the bound
  // GL refuses every query inside Begin/End, so the bound for gl.ArrayElement there is taken just before each
  // call that may leave a primitive open (gl.Begin, gl.CallList, gl.CallLists), while GL can still be asked.
  // GL refuses every change of the client arrays inside Begin/End, so the bound holds until the primitive ends.
  Bound primitive;
  size_t primitive_limit = 0;
  // A primitive may be open (GL is then not asked, since each query would record an error): set by the calls
  // above, cleared by gl.End and by any query GL answers.
  bool maybe_primitive = false;
  // A display list is being compiled (GL took the last gl.NewList and no gl.EndList closed it).
  bool compiling = false;
  // A gl.Enable or gl.Disable of a client array was compiled into a list: calling a list may then change
  // which arrays are enabled (the only client state a list can hold).
  bool lists_change_arrays = false;
};

ClientArrays& Arrays() {
  static ClientArrays* arrays = new ClientArrays;  // lives as long as the process: GL may read it at any time
  return *arrays;
}

// GL refuses every query inside Begin/End and then writes nothing: each query starts from a value GL never
// answers, so that a refused query is told apart from an answer.
const char kUnansweredTag = 0;
void* const kUnanswered = const_cast<char*>(&kUnansweredTag);
constexpr GLint kUnansweredInt = INT32_MIN;

bool QueryPointer(Slot s, const void*& pointer) {
  GLvoid* p = kUnanswered;
  glGetPointerv(kSlotInfo[s].pointer, &p);
  pointer = p;
  return p != kUnanswered;
}

bool QueryInt(GLenum pname, GLint& value) {
  GLint v[4] = {kUnansweredInt, kUnansweredInt, kUnansweredInt, kUnansweredInt};
  glGetIntegerv(pname, v);
  value = v[0];
  return v[0] != kUnansweredInt;
}

// Asks GL whether it is outside Begin/End (it answers queries only there); false when a primitive is open.
bool AnswersQueries() {
  GLint depth = 0;
  if (!QueryInt(GL_CLIENT_ATTRIB_STACK_DEPTH, depth)) return false;
  Arrays().maybe_primitive = false;
  return true;
}

const ClientArray* FindClientArray(Slot s, const void* pointer) {
  ClientArrays& a = Arrays();
  if (a.slot[s] && a.slot[s]->owned.data == pointer) return a.slot[s].get();
  for (const auto& r : a.retired) {
    if (r->slot == s && r->owned.data == pointer) return r.get();
  }
  return nullptr;
}

// Releases retired arrays that no GL state can name any more: no saved client state exists and GL's
// current pointer is elsewhere. Nothing is released while GL does not answer (inside Begin/End).
void ReleaseUnreachable() {
  ClientArrays& a = Arrays();
  GLint depth = 0;
  if (a.retired.empty() || !QueryInt(GL_CLIENT_ATTRIB_STACK_DEPTH, depth) || depth != 0) return;
  std::vector<std::unique_ptr<ClientArray>> keep;
  for (auto& r : a.retired) {
    const void* p = nullptr;
    if (!QueryPointer(r->slot, p) || p == r->owned.data) keep.push_back(std::move(r));
  }
  a.retired = std::move(keep);
}

// Hands `array` to GL through `call` and, when GL took it, makes it the slot's array. When GL refused it
// (a bad size), GL still points at the old array, which therefore stays. When GL cannot be asked (inside
// Begin/End), the new array is kept as well, in case GL took it.
template <class Call>
void Install(std::unique_ptr<ClientArray> array, Call call) {
  ClientArrays& a = Arrays();
  const Slot s = array->slot;
  call(array->owned.data);
  ArraysChanged();
  const void* p = nullptr;
  if (!QueryPointer(s, p)) {
    a.retired.push_back(std::move(array));
    return;
  }
  a.maybe_primitive = false;
  if (p != array->owned.data) return;
  if (a.slot[s]) a.retired.push_back(std::move(a.slot[s]));
  a.slot[s] = std::move(array);
  ReleaseUnreachable();
}

// What an array that GL points at allows: none when it points nowhere, its length when it is the library's,
// no bound when it is not the library's to bound.
size_t SlotElements(Slot s, const void* pointer) {
  if (pointer == nullptr) return 0;
  const ClientArray* array = FindClientArray(s, pointer);
  return array != nullptr ? array->Elements() : SIZE_MAX;
}

// Asks GL for the bound of its current client-array state: the fewest elements that an enabled array holds,
// and the fewest of all six arrays. False when GL does not answer (inside Begin/End).
bool QueryBound(Bound& bound) {
  bound = Bound();
  for (int s = 0; s < kSlots; ++s) {
    GLint enabled = 0;
    const void* p = nullptr;
    if (!QueryInt(kSlotInfo[s].capability, enabled) || !QueryPointer(static_cast<Slot>(s), p)) return false;
    const size_t elements = SlotElements(static_cast<Slot>(s), p);
    bound.any = std::min(bound.any, elements);
    if (enabled != 0) bound.enabled = std::min(bound.enabled, elements);
  }
  ClientArrays& a = Arrays();
  a.maybe_primitive = false;
  ++a.query_passes;
  return true;
}

// The bound of the current client-array state: the kept one while nothing changed, else asked of GL (once).
bool CurrentBound(Bound& bound) {
  ClientArrays& a = Arrays();
  if (!a.bound_valid) {
    if (!QueryBound(a.bound)) return false;
    a.bound_valid = true;
  }
  bound = a.bound;
  return true;
}

// The bound for the draw calls: the current one unless a primitive may be open, else the one taken before it.
size_t ElementLimit() {
  ClientArrays& a = Arrays();
  Bound bound;
  if (!a.maybe_primitive && CurrentBound(bound)) return bound.enabled;
  a.maybe_primitive = true;
  return a.primitive_limit;
}

// Before a call that may leave a primitive open: takes the bound while GL can still be asked. When a
// primitive may already be open, the bound taken before it stays (GL refuses a nested gl.Begin, and the
// arrays cannot have changed since: every change asks GL whether the primitive ended).
void BeforePrimitive() {
  ClientArrays& a = Arrays();
  Bound bound;
  if (!a.maybe_primitive && CurrentBound(bound)) {
    a.primitive = bound;
    a.primitive_limit = bound.enabled;
  }
  a.maybe_primitive = true;
}

// Before gl.CallList and gl.CallLists: as BeforePrimitive, and when a list may enable arrays, the primitive
// it leaves open is bounded by all six arrays (a list cannot change where they point).
void BeforeLists() {
  ClientArrays& a = Arrays();
  BeforePrimitive();
  if (a.lists_change_arrays) a.primitive_limit = std::min(a.primitive_limit, a.primitive.any);
}

// After gl.CallList and gl.CallLists: a list may have enabled or disabled arrays.
void AfterLists() {
  ClientArrays& a = Arrays();
  if (a.lists_change_arrays) a.bound_valid = false;
}

// After a call that may change which arrays are enabled or where they point: the kept bound is dropped
// (asked of GL again when next needed), and arrays no GL state can name any more are released.
void AfterArrayChange() {
  ArraysChanged();
  if (Arrays().maybe_primitive) AnswersQueries();
  ReleaseUnreachable();
}

bool IsArrayCapability(GLenum cap) {
  for (const SlotInfo& info : kSlotInfo) {
    if (info.capability == cap) return true;
  }
  return false;
}

// gl.Enable and gl.Disable of a client array change client state (GL accepts them there), and are compiled
// into a display list being compiled.
void AfterCapability(GLenum cap) {
  if (!IsArrayCapability(cap)) return;
  ClientArrays& a = Arrays();
  if (a.compiling) a.lists_change_arrays = true;
  AfterArrayChange();
}

// Whether a display list is being compiled, as GL says; unchanged when GL does not answer.
void UpdateCompiling() {
  GLint mode = 0;  // COMPILE or COMPILE_AND_EXECUTE while a list is compiled, else 0
  if (QueryInt(GL_LIST_MODE, mode)) Arrays().compiling = mode != 0;
}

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
    array.reset();
    return ArgError(L, fn);
  }
  array->Seal(s, components);
  Install(std::move(array), [components](const void* data) { Call(components, GL_DOUBLE, 0, data); });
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

const OwnedArray* FindOwnedArray(const void* pointer) {
  if (pointer == nullptr) return nullptr;
  for (int s = 0; s < kSlots; ++s) {
    if (const ClientArray* a = FindClientArray(static_cast<Slot>(s), pointer)) return &a->owned;
  }
  for (const OwnedArray* buffer : {FeedbackArray(), SelectionArray()}) {
    if (buffer != nullptr && buffer->data == pointer) return buffer;
  }
  return nullptr;
}

void ArraysChanged() { Arrays().bound_valid = false; }

size_t ArrayBoundQueries() { return Arrays().query_passes; }

void EnableCapability(GLenum cap) {
  glEnable(cap);
  AfterCapability(cap);
}

void DisableCapability(GLenum cap) {
  glDisable(cap);
  AfterCapability(cap);
}

void BeginPrimitive(GLenum mode) {
  BeforePrimitive();
  glBegin(mode);
}

void EndPrimitive() {
  glEnd();
  Arrays().maybe_primitive = false;  // the next draw call may ask GL again
}

bool CallOneList(GLuint list) {
  if (Arrays().compiling && !glIsList(list)) return false;
  BeforeLists();  // the list may begin a primitive
  glCallList(list);
  AfterLists();
  return true;
}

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
  Install(std::move(array), [](const void* data) { glNormalPointer(GL_DOUBLE, 0, data); });
  return 0;
}

int IndexPointer(lua_State* L) {
  if (!IsTable(L, 1)) return ArgError(L, "gl.IndexPointer");
  auto array = std::make_unique<ClientArray>();
  ReadDoubles(L, 1, array->doubles);
  array->Seal(kIndex, 1);
  Install(std::move(array), [](const void* data) { glIndexPointer(GL_DOUBLE, 0, data); });
  return 0;
}

int EdgeFlagPointer(lua_State* L) {
  if (!IsTable(L, 1)) return ArgError(L, "gl.EdgeFlagPointer");
  auto array = std::make_unique<ClientArray>();
  ReadFlags(L, 1, array->flags);
  array->Seal(kEdgeFlag, 1);
  Install(std::move(array), [](const void* data) { glEdgeFlagPointer(0, data); });
  return 0;
}

int EnableClientState(lua_State* L) {
  glEnableClientState(NameArgument(L, 1, "gl.EnableClientState"));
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
  if (Arrays().compiling && !ListsExist(lists, count)) return ArgError(L, "gl.CallLists");
  BeforeLists();  // a list may begin a primitive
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
