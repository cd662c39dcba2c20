// The registration of the script interface with the binding layer.
#include "vantor/core/script/script_api.h"

#include <lua.hpp>
#include <luabind/adopt_policy.hpp>
#include <luabind/exception_handler.hpp>
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>
#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/object_rep.hpp>

#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

#include "glbinding/gl_library.h"
#include "vantor/core/display.h"
#include "vantor/core/host.h"
#include "vantor/core/input.h"
#include "vantor/profiler/profiler_script.h"
#include "vantor/core/script/script_error.h"
#include "vantor/session/session_api.h"
#include "vantor/core/script/script_helpers.h"
#include "vantor/core/sound.h"
#include "vantor/core/textures.h"
#include "vantor/perfbar.h"
#include "vantor/util.h"

namespace {

// A member of a base class as a member of the registered class T, so the binding accepts T objects.
template <class T, class Signature, class Base>
Signature T::*of(Signature Base::*member) {
  return member;
}

// The position and clip getters and UpdateSize that both text frame classes show scripts.
template <class T>
luabind::class_<T>& WithFrameGetters(luabind::class_<T>& frame) {
  return frame.def("GetX", of<T>(&QuarnFrame::GetX))
      .def("GetY", of<T>(&QuarnFrame::GetY))
      .def("GetClipX1", of<T>(&QuarnFrame::GetClipX1))
      .def("GetClipY1", of<T>(&QuarnFrame::GetClipY1))
      .def("GetClipX2", of<T>(&QuarnFrame::GetClipX2))
      .def("GetClipY2", of<T>(&QuarnFrame::GetClipY2))
      .def("UpdateSize", of<T>(&QuarnFrame::UpdateSize));
}

// Mismatched calls in the script's own terms ------------------------------------------------------
//
// The binding answers a call whose arguments fit no registered signature with "No matching overload
// found, candidates: ..." and no position. For every bound function this error becomes
// "data/stage.lua:3: bad argument #1 to 'Text_Make' (string expected, got number)", as Lua's own
// functions say it; every other error passes unchanged.

enum class CallKind { kFunction, kConstructor, kMethod };

// What one parameter of a candidate takes, in script terms: "number", "string", "boolean", "table",
// "value" (anything), a registered class's script name; "" for the state, which takes no script argument.
std::string ExpectedKind(lua_State* L, const luabind::detail::parameter_type& parameter) {
  using luabind::detail::parameter_type;
  switch (parameter.kind) {
    case parameter_type::state: return "";
    case parameter_type::number: return "number";
    case parameter_type::string: return "string";
    case parameter_type::boolean: return "boolean";
    case parameter_type::value: return "value";
    case parameter_type::table: return "table";
    case parameter_type::class_object: break;
  }
  luabind::detail::class_rep* crep = luabind::detail::class_registry::get_registry(L)->find_class(parameter.type);
  return crep && crep->name() ? crep->name() : parameter.type.name();
}

// The script-side kinds of one candidate's parameters, the state left out.
std::vector<std::string> CandidateKinds(lua_State* L, const luabind::detail::parameter_types& parameters) {
  std::vector<std::string> kinds;
  for (const auto& parameter : parameters) {
    std::string kind = ExpectedKind(L, parameter);
    if (!kind.empty()) kinds.push_back(kind);
  }
  return kinds;
}

// What a script value is, with a bound object named by its class.
std::string ActualKind(lua_State* L, int index, int top) {
  if (index > top) return "no value";
  if (luabind::detail::object_rep* object = luabind::detail::get_instance(L, index)) {
    return object->crep()->name();
  }
  return lua_typename(L, lua_type(L, index));
}

bool Fits(lua_State* L, int index, int top, const std::string& expected) {
  if (index > top) return false;
  if (expected == "value") return true;
  return ActualKind(L, index, top) == expected;  // no registered class has a base
}

// "data/stage.lua:3: " for the innermost script function below the bound call.
std::string CallerPosition(lua_State* L) {
  lua_Debug ar;
  for (int level = 1; lua_getstack(L, level, &ar); ++level) {
    if (lua_getinfo(L, "Sl", &ar) && ar.currentline > 0) {
      return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
    }
  }
  return std::string();
}

// The message for a call with the arguments at 1..top that fit none of the candidates (at least one).
std::string MismatchMessage(lua_State* L, int top, const std::string& name, CallKind kind,
                            const std::vector<std::vector<std::string>>& candidates) {
  // The candidate that takes as many arguments as were given, else the first.
  std::vector<std::string> expected = candidates.front();
  for (const auto& candidate : candidates) {
    if (static_cast<int>(candidate.size()) == top) expected = candidate;
  }
  int first_counted = kind == CallKind::kFunction ? 1 : 2;  // a self is not counted, as in Lua
  std::string shown = kind == CallKind::kMethod ? name.substr(name.find(':') + 1) : name;
  for (size_t i = 0; i < expected.size(); ++i) {
    int index = static_cast<int>(i) + 1;
    if (Fits(L, index, top, expected[i])) continue;
    std::string why = "(" + expected[i] + " expected, got " + ActualKind(L, index, top) + ")";
    if (index < first_counted) {
      // No host object at all as self: most often obj.Move(x, y) written for obj:Move(x, y).
      bool dot_call = index > top || !luabind::detail::get_instance(L, index);
      if (kind == CallKind::kMethod) {
        return "calling '" + shown + "' on bad self " + why +
               (dot_call ? "; a method is called with a colon: obj:" + shown + "(...)" : "");
      }
      continue;  // a constructor's new object always fits
    }
    return "bad argument #" + std::to_string(index - first_counted + 1) + " to '" + shown + "' " + why;
  }
  int given = top - first_counted + 1, taken = static_cast<int>(expected.size()) - first_counted + 1;
  return "wrong number of arguments to '" + shown + "' (" + std::to_string(taken) + " expected, got " +
         std::to_string(given) + ")";
}

}  // namespace

int RaiseCallMismatch(lua_State* L, const char* name, std::initializer_list<const char*> parameters) {
  {  // no string may be alive when the error jumps out
    std::vector<std::string> candidate(parameters.begin(), parameters.end());
    std::string message = CallerPosition(L) + MismatchMessage(L, lua_gettop(L), name, CallKind::kFunction, {candidate});
    lua_pushlstring(L, message.data(), message.size());
  }
  return lua_error(L);
}

int RaiseAtCaller(lua_State* L, const std::string& message) {
  {  // no string may be alive when the error jumps out
    std::string located = CallerPosition(L) + message;
    lua_pushlstring(L, located.data(), located.size());
  }
  return lua_error(L);
}

namespace {

// The binding's own closures are registered as they are, so a call that fits costs what the binding
// costs. Their script names wait in a registry table keyed by the binding's function object, and the
// binding calls NoMatchInScriptTerms when a call fits none of a function's signatures: only a call that
// fails pays for the message.
char bound_names_key;  // its address keys the table in the registry

// The table's entry: the CallKind's digit, then the script name.
void RememberBoundName(lua_State* L, const luabind::detail::function_object* function, const std::string& name,
                       CallKind kind) {
  lua_pushlightuserdata(L, &bound_names_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &bound_names_key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_pushlightuserdata(L, const_cast<luabind::detail::function_object*>(function));
  std::string entry = std::to_string(static_cast<int>(kind)) + name;
  lua_pushlstring(L, entry.data(), entry.size());
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// Replaces the binding's message on top of the stack, with the call's arguments below it, by the
// script-terms message, for a function whose name was remembered.
void NoMatchInScriptTerms(lua_State* L, const luabind::detail::function_object* overloads,
                          const std::vector<luabind::detail::parameter_types>& candidates) {
  if (candidates.empty()) return;
  int top = lua_gettop(L) - 1;
  lua_pushlightuserdata(L, &bound_names_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_istable(L, -1)) return lua_pop(L, 1);
  lua_pushlightuserdata(L, const_cast<luabind::detail::function_object*>(overloads));
  lua_rawget(L, -2);
  if (lua_type(L, -1) != LUA_TSTRING || lua_objlen(L, -1) < 2) return lua_pop(L, 2);
  std::string entry = lua_tostring(L, -1);
  lua_pop(L, 2);
  std::vector<std::vector<std::string>> kinds;
  for (const auto& candidate : candidates) kinds.push_back(CandidateKinds(L, candidate));
  std::string message =
      CallerPosition(L) + MismatchMessage(L, top, entry.substr(1), static_cast<CallKind>(entry[0] - '0'), kinds);
  lua_pushlstring(L, message.data(), message.size());
  lua_replace(L, -2);
}

struct NoMatchFormatterRegistration {
  NoMatchFormatterRegistration() { luabind::detail::set_no_match_formatter(&NoMatchInScriptTerms); }
};

// True for a closure of the binding's: a C function with exactly two upvalues, the first a function object
// whose entry point is that C function.
bool IsBindingClosure(lua_State* L, int index) {
  index = index < 0 ? lua_gettop(L) + index + 1 : index;
  if (!lua_iscfunction(L, index) || !lua_getupvalue(L, index, 1)) return false;
  const auto* holder = lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) >= sizeof(void*) ? lua_touserdata(L, -1) : nullptr;
  lua_pop(L, 1);
  if (!holder) return false;
  bool two = lua_getupvalue(L, index, 2) != nullptr;
  if (two) lua_pop(L, 1);
  bool three = lua_getupvalue(L, index, 3) != nullptr;
  if (three) lua_pop(L, 1);
  const auto* function = *static_cast<luabind::detail::function_object* const*>(holder);
  return two && !three && function && function->entry == lua_tocfunction(L, index);
}

// Gives the function on top of the stack its script-terms messages by remembering its name. Everything the
// registration adds is the binding's own closure; anything else keeps its own messages.
void InScriptTerms(lua_State* L, const std::string& name, CallKind kind) {
  if (!IsBindingClosure(L, -1)) return;
  lua_getupvalue(L, -1, 1);
  RememberBoundName(L, *static_cast<luabind::detail::function_object* const*>(lua_touserdata(L, -1)), name, kind);
  lua_pop(L, 1);
}

void ClassInScriptTerms(lua_State* L, luabind::detail::class_rep* crep) {
  crep->get_table(L);
  std::vector<std::string> names;
  for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1)) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) names.push_back(lua_tostring(L, -2));
  }
  for (const std::string& name : names) {
    bool constructor = name == "__init";
    if (!constructor && name.compare(0, 2, "__") == 0) continue;  // operators keep their own path
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -1);
    lua_rawget(L, -3);
    InScriptTerms(L, constructor ? crep->name() : std::string(crep->name()) + ":" + name,
            constructor ? CallKind::kConstructor : CallKind::kMethod);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

// Gives every global that the registration added (keys not in `before`) its script-terms messages.
void RegisteredInScriptTerms(lua_State* L, const std::set<std::string>& before) {
  std::vector<std::string> added;
  for (lua_pushnil(L); lua_next(L, LUA_GLOBALSINDEX); lua_pop(L, 1)) {
    if (lua_type(L, -2) != LUA_TSTRING) continue;
    std::string name = lua_tostring(L, -2);
    if (!before.count(name)) added.push_back(name);
  }
  for (const std::string& name : added) {
    lua_getglobal(L, name.c_str());
    if (lua_iscfunction(L, -1)) {
      InScriptTerms(L, name, CallKind::kFunction);
      lua_setglobal(L, name.c_str());
      continue;
    }
    if (luabind::detail::is_class_rep(L, -1)) {
      ClassInScriptTerms(L, static_cast<luabind::detail::class_rep*>(lua_touserdata(L, -1)));
    }
    lua_pop(L, 1);
  }
}

// A bound function's ScriptError, made the script's error: the message at the calling script's line.
// Runs inside the binding layer's handler, which raises what is left on the stack.
void PushScriptError(lua_State* L, const ScriptError& error) {
  std::string message = CallerPosition(L) + error.what();
  lua_pushlstring(L, message.data(), message.size());
}

struct ScriptErrorHandlerRegistration {
  ScriptErrorHandlerRegistration() { luabind::register_exception_handler<ScriptError>(&PushScriptError); }
};

std::set<std::string> GlobalNames(lua_State* L) {
  std::set<std::string> names;
  for (lua_pushnil(L); lua_next(L, LUA_GLOBALSINDEX); lua_pop(L, 1)) {
    if (lua_type(L, -2) == LUA_TSTRING) names.insert(lua_tostring(L, -2));
  }
  return names;
}

}  // namespace

void RegisterScriptApi(lua_State* L) {
  using luabind::class_;
  using luabind::constructor;
  using luabind::def;

  static ScriptErrorHandlerRegistration script_errors;  // once for the process: the handler list is global
  static NoMatchFormatterRegistration no_match_formatter;  // likewise the binding's formatter
  luabind::open(L);
  std::set<std::string> before = GlobalNames(L);
  luabind::module(L)[
    def("debugstack_annotated", &DebugStackAnnotated),
    def("get_stack_entry", &GetStackEntry),
    def("Perfbar_Set", &Perfbar_Set),
    def("ShowMouseCursor", &ShowMouseCursor),
    def("TriggerExit", &TriggerExit),
    def("ControlSound_Core", &ControlSound_Core),
    def("PlaySound_Core", &PlaySound_Core),
    def("SetNoTexture", &SetNoTexture),
    def("Text_SetColor", &Text_SetColor),
    def("Texture", &LoadScriptTexture, luabind::adopt(luabind::result)),  // owned by the script value

    class_<GlListID>("GlListID")
      .def(constructor<>())
      .def("get", &GlListID::get),

    class_<SoundSource>("SourceSource_Make")
      .def("Stop", &SoundSource::Stop),

    WithFrameGetters(class_<FancyTextFrame>("FancyTextFrame_Make")
      .def(constructor<const std::string&>()))
      .def("SetPosition", &FancyTextFrame::SetPosition)
      .def("Render", of<FancyTextFrame>(&MultiParentFrame::Render))
      .def("SetText", &FancyTextFrame::SetText)
      .def("GetText", &FancyTextFrame::GetText),

    WithFrameGetters(class_<TextFrame>("TextFrame_Make")
      .def(constructor<const std::string&>()))
      .def("GetWidth", of<TextFrame>(&QuarnFrame::GetWidth))
      .def("GetHeight", of<TextFrame>(&QuarnFrame::GetHeight))
      .def("SetPosition", of<TextFrame>(&QuarnFrame::SetPosition))
      .def("Render", &TextFrame::Render)
      .def("SetTextSize", &TextFrame::SetTextSize)
      .def("SetColor", &TextFrame::SetColor)
      .def("SetText", &TextFrame::SetText)
      .def("GetText", &TextFrame::GetText),

    class_<PerfBarManager>("Perfbar_Init")
      .def(constructor<float, float, float>())
      .def("Destroy", &PerfBarManager::Destroy),

    class_<WrappedTex>("WrappedTex_Internal")
      .def("GetWidth", &WrappedTex::GetWidth)
      .def("GetHeight", &WrappedTex::GetHeight)
      .def("GetInternalWidth", &WrappedTex::GetInternalWidth)
      .def("GetInternalHeight", &WrappedTex::GetInternalHeight)
      .def("SetTexture", &WrappedTex::SetTexture)
      .def(luabind::tostring(luabind::self)),

    class_<Fader>("Fader_Make")
      .def(constructor<>())
      .def("SetOpacity", &Fader::SetOpacity)
      .def("Hide", of<Fader>(&QuarnFrame::Hide))
      .def("Show", of<Fader>(&QuarnFrame::Show))
      .def("SetLayer", of<Fader>(&Destroyable<SolidBoxFrame>::SetLayer)),

    class_<Text>("Text_Make")
      .def(constructor<const std::string&>())
      .def("Move", &Text::Move)
      .def("Hide", of<Text>(&QuarnFrame::Hide))
      .def("Show", of<Text>(&QuarnFrame::Show))
      .def("SetLayer", of<Text>(&Destroyable<FancyTextFrame>::SetLayer))
      .def("SetText", &Text::SetText)
  ];
  RegisteredInScriptTerms(L, before);
  RegisterInputQueries(L);  // IsKeyDownFrame, WasKeyPressed_Frame, GetMouseX, GetMouseY
  RegisterSessionApi(L);  // Screenshot and the scripts' clocks
  RegisterProfileApi(L);  // Profile_Begin, Profile_End, Profile
}

namespace {

// The string keys of the table on top of the stack (popped), those of functions and classes only when
// `callable_only`.
void AddKeys(lua_State* L, bool callable_only, std::vector<std::string>* names) {
  for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1)) {
    bool callable = lua_isfunction(L, -1) || luabind::detail::is_class_rep(L, -1);
    if (lua_type(L, -2) == LUA_TSTRING && (callable || !callable_only)) names->push_back(lua_tostring(L, -2));
  }
  lua_pop(L, 1);
}

// The names a call of `kind` ("global", "method", "field") may have meant, as the hint writes them: the
// globals; the methods of the bound classes; the gl table's functions ("gl.Vertex": a field of another
// table is the game's own business).
std::vector<std::string> NamesOfKind(lua_State* L, const std::string& kind) {
  std::vector<std::string> names;
  if (!lua_checkstack(L, 4)) return names;
  if (kind == "global") {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    AddKeys(L, false, &names);
  } else if (kind == "method") {
    for (lua_pushnil(L); lua_next(L, LUA_GLOBALSINDEX); lua_pop(L, 1)) {
      if (!luabind::detail::is_class_rep(L, -1)) continue;
      static_cast<luabind::detail::class_rep*>(lua_touserdata(L, -1))->get_table(L);
      AddKeys(L, true, &names);
    }
  } else {
    lua_getglobal(L, "gl");
    if (!lua_istable(L, -1)) return lua_pop(L, 1), names;
    AddKeys(L, true, &names);
    for (std::string& name : names) name = "gl." + name;
  }
  return names;
}

}  // namespace

std::string WithMisspelledNameHint(lua_State* L, const std::string& error) {
  const size_t line_end = error.find('\n');
  const std::string line = error.substr(0, line_end);
  for (const char* kind : {"global", "method", "field"}) {
    const std::string call = std::string("attempt to call ") + kind + " '", nil = "' (a nil value)";
    size_t at = line.find(call);
    size_t end = at == std::string::npos ? at : line.find(nil, at + call.size());
    if (end == std::string::npos || end + nil.size() != line.size()) continue;
    std::string name = line.substr(at + call.size(), end - at - call.size());
    std::string meant = nearestName(std::strcmp(kind, "field") == 0 ? "gl." + name : name, NamesOfKind(L, kind));
    if (meant.empty()) return error;
    std::string hinted = error;
    hinted.insert(line.size(), "; did you mean '" + meant + "'?");
    return hinted;
  }
  return error;
}

void AssembleScriptApi(lua_State* L) {
  luaL_openlibs(L);
  glscript::OpenGlLibrary(L);
  lua_pop(L, 1);  // the table it leaves
  InstallScriptHelpers(L);
  RegisterScriptApi(L);
}
