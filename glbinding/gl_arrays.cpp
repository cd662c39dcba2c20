// The client arrays' bookkeeping: the copies of Lua tables that GL reads at draw time, and the bound that
// the draw calls are checked against. The library keeps each array alive while any GL state (the current
// one, or one saved by PushClientAttrib) can point at it, and checks every draw call against the real length
// of the arrays it will read, so GL never reads past or after one.
//
// That bound is asked of GL once and kept until something may change the client arrays: every such call
// (a ...Pointer call, Enable/DisableClientState, Push/PopClientAttrib, gl.Enable/gl.Disable of an array,
// a display list that may enable one, a new script state) calls ArraysChanged or AfterArrayChange. A frame of
// Begin/Vertex/End with no such call asks GL nothing.
#include "gl_arrays.h"

#include <cstdint>

namespace glscript {

namespace {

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

}  // namespace

bool QueryInt(GLenum pname, GLint& value) {
  GLint v[4] = {kUnansweredInt, kUnansweredInt, kUnansweredInt, kUnansweredInt};
  glGetIntegerv(pname, v);
  value = v[0];
  return v[0] != kUnansweredInt;
}

namespace {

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

}  // namespace

void InstallArray(std::unique_ptr<ClientArray> array, const std::function<void(const void*)>& call) {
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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

// Whether a display list is being compiled, as GL says; unchanged when GL does not answer.
void UpdateCompiling() {
  GLint mode = 0;  // COMPILE or COMPILE_AND_EXECUTE while a list is compiled, else 0
  if (QueryInt(GL_LIST_MODE, mode)) Arrays().compiling = mode != 0;
}

bool CompilingList() { return Arrays().compiling; }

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

bool IsForeignArray(GLenum cap) {
  constexpr GLenum kFogCoordArray = 0x8457, kSecondaryColorArray = 0x845E, kPointSizeArray = 0x8B9C;
  constexpr GLenum kFirstAttribArrayNV = 0x8650, kLastAttribArrayNV = 0x865F;  // NV_vertex_program's
  return cap == kFogCoordArray || cap == kSecondaryColorArray || cap == kPointSizeArray ||
         (cap >= kFirstAttribArrayNV && cap <= kLastAttribArrayNV);
}

bool EnableCapability(GLenum cap) {
  if (IsForeignArray(cap)) return false;
  glEnable(cap);
  AfterCapability(cap);
  return true;
}

void DisableCapability(GLenum cap) {
  glDisable(cap);
  AfterCapability(cap);
}

uint64_t draw_calls = 0;

uint64_t DrawCallCount() { return draw_calls; }  // (declared in gl_library.h)

void BeginPrimitive(GLenum mode) {
  ++draw_calls;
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
  ++draw_calls;
  glCallList(list);
  AfterLists();
  return true;
}

}  // namespace glscript
