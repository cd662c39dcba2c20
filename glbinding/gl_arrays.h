// The client arrays' bookkeeping (gl_arrays.cpp) as the geometry functions (gl_geometry.cpp) use it.
// Internal to the library.
#pragma once

#include "gl_support.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace glscript {

enum Slot { kColor, kEdgeFlag, kIndex, kNormal, kTexCoord, kVertex, kSlots };

// A copy of a Lua table that GL reads as a client array.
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

// Hands `array` to GL through `call` and, when GL took it, makes it the slot's array. When GL refused it
// (a bad size), GL still points at the old array, which therefore stays. When GL cannot be asked (inside
// Begin/End), the new array is kept as well, in case GL took it.
void InstallArray(std::unique_ptr<ClientArray> array, const std::function<void(const void*)>& call);

size_t ElementLimit();    // how many elements a draw call may use now
void BeforeLists();       // before gl.CallList and gl.CallLists
void AfterLists();        // after them: a list may have enabled or disabled arrays
void AfterArrayChange();  // after a call that may change which arrays are enabled or where they point
void UpdateCompiling();   // after gl.NewList and gl.EndList: whether a display list is being compiled
extern uint64_t draw_calls;  // every draw call adds one (DrawCallCount, gl_library.h)
bool CompilingList();     // a display list is being compiled
// glGetIntegerv of one value; false when GL did not answer (inside Begin/End).
bool QueryInt(GLenum pname, GLint& value);

}  // namespace glscript
