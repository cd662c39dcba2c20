// Texts, faders and the script render layer.
#include "vantor/core/display.h"

#include <lua.hpp>

#include "quarn/log.h"
#include "vantor/core/callback.h"
#include "vantor/devmode/dev_hints.h"
#include "vantor/devmode/devmode.h"
#include "vantor/core/script/script_helpers.h"
#include "vantor/core/script/script_state.h"
#include "vantor/perfbar.h"

TableauFrame* displayTableau = nullptr;

namespace {
Layer* scriptLayer = nullptr;
// Formatted-text markup that makes the rest of the text opaque white.
const std::string kWhitePrefix = "\x01" "Cffffffff" "\x01";
int textsMadeSinceCollection = 0;  // development mode
}  // namespace

// The literal given to the base frame is replaced at once by SetText, which adds the white prefix;
// outside development mode no position is recorded and the count is not raised.
Text::Text(const std::string& text) : Destroyable<FancyTextFrame>("hi hi hi hi hi", gGuiTextStyle) {
  SetText(text);
  if (!DevModeOn()) return;
  made_at_ = ScriptPosition();
  ++textsMadeSinceCollection;
}

namespace {
int CollectAll(lua_State* L) {
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
}  // namespace

void CollectUnkeptTexts(lua_State* L) {
  // The count is cleared before collecting, so a finalizer that raises still resets it, and the
  // next call collects only after new texts are made.
  if (textsMadeSinceCollection == 0 || !L) return;
  textsMadeSinceCollection = 0;
  // Protected: a script's own finalizer (a newproxy's __gc) may raise.
  if (lua_cpcall(L, CollectAll, nullptr) != 0) {
    // A failed lua_cpcall leaves its error value on the stack; it is logged and popped so the
    // stack stays balanced.
    Logf("%s", ErrorValueText(L, -1).c_str());
    lua_pop(L, 1);
  }
}

Text::~Text() {
  Logf("Obliterating text");
  // A text drawn at least once, through Render or BatchText, or one not shown, goes without a
  // warning.
  if (!drawn_ && IsShown()) NoteTextGone(made_at_, text_);
}

void Text::Render() const {
  drawn_ = true;
  FancyTextFrame::Render();
}

bool Text::BatchText(TextBatch* batch) const {
  bool added = FancyTextFrame::BatchText(batch);
  if (added) drawn_ = true;
  return added;
}

// Script coordinates become the tableau's fractions: (320, 60) becomes (0.5, 0.125).
void Text::Move(float x, float y) { displayTableau->MoveChild(id_, x / 640, y / 480); }

void Text::SetText(const std::string& text) {
  WarnIfNotUtf8(text);
  // text_ keeps the script's text without the prefix, so the warning for a text nobody kept shows
  // what the script wrote.
  text_ = text;
  FancyTextFrame::SetText(kWhitePrefix + text);
}

Fader::Fader() : Destroyable<SolidBoxFrame>(Color(0, 0, 0, 0)) {}

void Fader::SetOpacity(float alpha) { SetColor(Color(0, 0, 0, alpha)); }

void Layer::Render() const {
  if (!DevScriptsRunning()) return;  // development mode: an error is being shown
  PerfSegment segment(0.5f, 0, 0);
  // A false return is ignored: in development mode the error has been taken to be shown, and
  // drawing this pass just ends.
  CallScriptCallback("render", {}, CallbackFailure::kErrorText, __FILE__, __LINE__);
}

void CreateScriptLayer() { scriptLayer = new Layer(); }

void DestroyScriptLayer() {
  // Reset to null so a later destroy deletes nothing.
  delete scriptLayer;
  scriptLayer = nullptr;
}

void Text_SetColor(TextFrame& frame, float red, float green, float blue, float alpha) {
  frame.SetColor(Color(red, green, blue, alpha));
}
