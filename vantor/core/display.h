// Display objects in the display tableau: the frame wrapper that keeps a frame in the tableau for
// exactly its lifetime, the scripts' texts and faders, and the layer whose drawing runs the script
// function render.
#pragma once

#include <string>
#include <utility>

#include "quarn/frame.h"
#include "quarn/tableau.h"
#include "quarn/text.h"

struct lua_State;

extern TableauFrame* displayTableau;  // every retained display object lives here

// A library frame that adds itself to the display tableau (centre, depth 0) and takes itself out when
// destroyed. The tableau never owns it.
template <class T>
class Destroyable : public T {
 public:
  template <class... Args>
  explicit Destroyable(Args&&... args) : T(std::forward<Args>(args)...) {
    id_ = displayTableau->AddChild(this, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  }
  virtual ~Destroyable() { displayTableau->RemoveChildNoDelete(id_); }

  void SetLayer(int depth) { displayTableau->MoveChild(id_, depth); }

 protected:
  ListId id_;
};

// A script's text: always opaque white, positioned in a 640 by 480 space laid over the tableau. In
// development mode, one collected before it was ever drawn is a warning (a text nobody kept).
class Text : public Destroyable<FancyTextFrame> {
 public:
  explicit Text(const std::string& text);
  ~Text() override;
  void Move(float x, float y);
  void SetText(const std::string& text);
  void Render() const override;
  bool BatchText(TextBatch* batch) const override;  // the tableau's way of drawing it

 private:
  std::string made_at_;  // development mode: "data/stage.lua:4: ", where the script made it
  std::string text_;
  mutable bool drawn_ = false;
};

// A black box over the whole tableau whose opacity the script sets (transparent when made).
class Fader : public Destroyable<SolidBoxFrame> {
 public:
  Fader();
  void SetOpacity(float alpha);
};

// The script render layer: drawing it calls the script function render.
class Layer : public Destroyable<QuarnFrame> {
 public:
  void Render() const override;
};

// Development mode, after a call into the scripts that made texts: a full collection, so that a text
// nobody kept goes now, before it is ever drawn, and its warning names it (otherwise the collector takes
// it a few passes later, once it has been on the screen). Does nothing when no text was made.
void CollectUnkeptTexts(lua_State* L);

void CreateScriptLayer();   // the last step of opening a script state
void DestroyScriptLayer();  // the last step of closing one

// Script-visible: colours a free-standing text frame. Taken by reference, so the binding refuses nil and
// every other value that is not a text frame with its ordinary error.
void Text_SetColor(TextFrame& frame, float red, float green, float blue, float alpha);
