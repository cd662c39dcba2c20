// The registration of the script interface with the binding layer.
#include "vantor/core/script_api.h"

#include <lua.hpp>
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>

#include "vantor/core/display.h"
#include "vantor/core/host.h"
#include "vantor/core/input.h"
#include "vantor/core/replay.h"
#include "vantor/core/script_helpers.h"
#include "vantor/core/sound.h"
#include "vantor/core/textures.h"
#include "vantor/perfbar.h"

namespace {

// A member of a base class as a member of the registered class T, so the binding accepts T objects.
template <class T, class Signature, class Base>
Signature T::*of(Signature Base::*member) {
  // The return type makes the standard pointer-to-member conversion from Base to T happen here, so
  // the bound method is typed as a member of T. For example, of<TextFrame>(&QuarnFrame::GetX)
  // yields a pointer of TextFrame's member type. If Base is not an unambiguous, accessible,
  // non-virtual base of T, the conversion is ill-formed and registration does not compile.
  return member;
}

}  // namespace

// Makes the host's functions and classes script globals in L, under the names given as strings.
// Scripts reach them only by those names, so renaming a string breaks every script that uses it,
// whatever the C++ name is. For example, "Texture" calls LoadScriptTexture.
void RegisterScriptApi(lua_State* L) {
  using luabind::class_;
  using luabind::constructor;
  using luabind::def;

  // luabind requires this call on each state before anything is registered into it, so it must
  // stay ahead of module(L).
  luabind::open(L);
  // With no module name, everything below becomes a global. A class name is called to construct an
  // object through its declared constructor: Text_Make("hi") runs Text(const std::string&).
  // SourceSource_Make and WrappedTex_Internal declare no constructor, so a script cannot build
  // them by calling their names. The tostring(self) entry gives WrappedTex a Lua string form
  // through its operator<<.
  luabind::module(L)[
    def("debugstack_annotated", &DebugStackAnnotated),
    def("get_stack_entry", &GetStackEntry),
    def("Perfbar_Set", &Perfbar_Set),
    def("ShowMouseCursor", &ShowMouseCursor),
    def("GetMouseY", &GetMouseY),
    def("GetMouseX", &GetMouseX),
    def("TriggerExit", &TriggerExit),
    def("ControlSound_Core", &ControlSound_Core),
    def("PlaySound_Core", &PlaySound_Core),
    def("WasKeyPressed_Frame", &WasKeyPressed_Frame),
    def("IsKeyDownFrame", &IsKeyDownFrame),
    def("SetNoTexture", &SetNoTexture),
    def("Text_SetColor", &Text_SetColor),
    def("Texture", &LoadScriptTexture),

    class_<GlListID>("GlListID")
      .def(constructor<>())
      .def("get", &GlListID::get),

    class_<SoundSource>("SourceSource_Make")
      .def("Stop", &SoundSource::Stop),

    class_<FancyTextFrame>("FancyTextFrame_Make")
      .def(constructor<const std::string&>())
      .def("GetX", of<FancyTextFrame>(&QuarnFrame::GetX))
      .def("GetY", of<FancyTextFrame>(&QuarnFrame::GetY))
      .def("GetClipX1", of<FancyTextFrame>(&QuarnFrame::GetClipX1))
      .def("GetClipY1", of<FancyTextFrame>(&QuarnFrame::GetClipY1))
      .def("GetClipX2", of<FancyTextFrame>(&QuarnFrame::GetClipX2))
      .def("GetClipY2", of<FancyTextFrame>(&QuarnFrame::GetClipY2))
      .def("SetPosition", &FancyTextFrame::SetPosition)
      .def("UpdateSize", of<FancyTextFrame>(&QuarnFrame::UpdateSize))
      .def("Render", of<FancyTextFrame>(&MultiParentFrame::Render))
      .def("SetText", &FancyTextFrame::SetText)
      .def("GetText", &FancyTextFrame::GetText),

    class_<TextFrame>("TextFrame_Make")
      .def(constructor<const std::string&>())
      .def("GetX", of<TextFrame>(&QuarnFrame::GetX))
      .def("GetY", of<TextFrame>(&QuarnFrame::GetY))
      .def("GetClipX1", of<TextFrame>(&QuarnFrame::GetClipX1))
      .def("GetClipY1", of<TextFrame>(&QuarnFrame::GetClipY1))
      .def("GetClipX2", of<TextFrame>(&QuarnFrame::GetClipX2))
      .def("GetClipY2", of<TextFrame>(&QuarnFrame::GetClipY2))
      .def("GetWidth", of<TextFrame>(&QuarnFrame::GetWidth))
      .def("GetHeight", of<TextFrame>(&QuarnFrame::GetHeight))
      .def("SetPosition", of<TextFrame>(&QuarnFrame::SetPosition))
      .def("UpdateSize", of<TextFrame>(&QuarnFrame::UpdateSize))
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
  // This runs last on the same state, so any global it sets under a name already used above
  // replaces the binding made there.
  RegisterSessionApi(L);  // Screenshot and the scripts' clocks
}
