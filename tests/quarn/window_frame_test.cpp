// Frames in a real window, checked by reading the drawn pixels back: solid boxes, depth order,
// placement, the draw-state reset between tableau children, text and formatted text.
#include <csignal>

#include <GL/gl.h>

#include "support.h"

namespace {

// Opaque primary colours; tests that sort frames by depth tell them apart by which one colours the
// sampled pixel.
const Color kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1), kBlue(0, 0, 1, 1);

// Counts as ink only when some channel is past half brightness, which leaves out faint
// anti-aliased edge pixels.
bool Bright(Rgba p) { return p.r > 128 || p.g > 128 || p.b > 128; }
// Any non-black pixel counts, so even the faintest glyph edge is caught when the test checks for
// ink outside a frame.
bool Lit(Rgba p) { return p.r > 0 || p.g > 0 || p.b > 0; }

using FrameTest = WindowTest;

// Each frame is added at the centre with half-anchors, so it fills the whole window.
TEST_F(FrameTest, SolidBoxFillsWhatItIsOfferedAndBlends) {
  // The shade is half-transparent black and should halve the white beneath it.
  SolidBoxFrame white(Color(1, 1, 1, 1)), shade(Color(0, 0, 0, 0.5f)), invisible;  // default: transparent
  Add(&white, 0.5, 0.5, 0.5, 0.5, 0);
  // The transparent frame sits at depth 2, above everything else, and must leave the white corners
  // untouched.
  Add(&invisible, 0.5, 0.5, 0.5, 0.5, 2);
  Picture picture = Draw();
  EXPECT_TRUE(IsColor(picture.At(0, 0), 255, 255, 255));
  EXPECT_TRUE(IsColor(picture.At(kWidth - 1, kHeight - 1), 255, 255, 255));
  // At depth 1 the shade falls between the white (0) and the transparent frame (2).
  Add(&shade, 0.5, 0.5, 0.5, 0.5, 1);
  picture = Draw();
  // 255 × (1 − 0.5) ≈ 128, which is why a tolerance of 3 is allowed.
  EXPECT_TRUE(IsColor(picture.At(kWidth / 2, kHeight / 2), 128, 128, 128, 3));
  // The new colour takes effect on the next Draw without adding the frame again.
  shade.SetColor(Color(0, 0, 0, 1));
  EXPECT_TRUE(IsColor(Draw().At(10, 10), 0, 0, 0));
}

// Each case adds red, green and blue in that order with its own depths, then reads the pixel at
// (50, 50) to see which one was drawn last. In "tie above a lower one", blue at 1 is drawn first,
// then red and green at 2 in adding order, so green ends on top.
TEST_F(FrameTest, ChildrenDrawInAscendingDepthWithTiesInAddingOrder) {
  struct Case {
    const char* name;
    int red_depth, green_depth, blue_depth;  // added in this order: red, green, blue
    int top_r, top_g, top_b;
  };
  const std::vector<Case> cases = {
      {"highest depth on top", 5, 1, 3, 255, 0, 0},
      {"negative depths", -1, -5, -3, 255, 0, 0},
      {"equal depths: last added on top", 0, 0, 0, 0, 0, 255},
      {"tie above a lower one", 2, 2, 1, 0, 255, 0},
  };
  for (const Case& c : cases) {
    SolidBoxFrame red(kRed), green(kGreen), blue(kBlue);
    // The ids are kept so that each case can take its frames off again before the stack-allocated
    // frames go out of scope.
    ListId ids[] = {root()->AddChild(&red, 0.5, 0.5, 0.5, 0.5, c.red_depth),
                    root()->AddChild(&green, 0.5, 0.5, 0.5, 0.5, c.green_depth),
                    root()->AddChild(&blue, 0.5, 0.5, 0.5, 0.5, c.blue_depth)};
    EXPECT_TRUE(IsColor(Draw().At(50, 50), c.top_r, c.top_g, c.top_b)) << c.name;
    // Without this, the next case would stack its frames on top of frames that have already been
    // destroyed.
    for (ListId id : ids) root()->RemoveChildNoDelete(id);
  }
}

// Both frames start at depth 0, so green, added second, is on top at first.
TEST_F(FrameTest, MovingRemovingAndHidingChangeWhatShows) {
  SolidBoxFrame red(kRed), green(kGreen);
  ListId red_id = Add(&red, 0.5, 0.5, 0.5, 0.5, 0);
  ListId green_id = Add(&green, 0.5, 0.5, 0.5, 0.5, 0);
  EXPECT_TRUE(IsColor(Draw().At(5, 5), 0, 255, 0));
  // This form changes the child's depth: red at 1 now sits above green at 0.
  root()->MoveChild(red_id, 1);
  EXPECT_TRUE(IsColor(Draw().At(5, 5), 255, 0, 0));
  // A hidden frame is skipped, so the green under it shows even though red is still higher.
  red.Hide();
  EXPECT_TRUE(IsColor(Draw().At(5, 5), 0, 255, 0));
  red.Show();
  root()->RemoveChildNoDelete(red_id);
  EXPECT_FALSE(root()->HasChild(red_id));
  EXPECT_TRUE(IsColor(Draw().At(5, 5), 0, 255, 0));
  // Removing an id that is no longer present, or an empty ListId, must be a no-op and leave the
  // remaining child in place.
  root()->RemoveChildNoDelete(red_id);  // again: nothing happens
  root()->RemoveChildNoDelete(ListId());
  EXPECT_TRUE(root()->HasChild(green_id));
}

// The top-left corner is x × 320 − hjust × 20 and y × 240 − vjust × 10, counted from the top of
// the window. For example, (0.25, 0.5, 0, 1) gives 80 and 120 − 10 = 110, and (1, 1, 1, 1) gives
// 300 and 230.
TEST_F(FrameTest, ChildSitsAtFractionsWithItsAnchor) {
  struct Case {
    float x, y, hjust, vjust;
    int left, top;  // expected top-left pixel of a 20 x 10 box in the 320 x 240 window
  };
  const std::vector<Case> cases = {
      {0.5f, 0.5f, 0.5f, 0.5f, 150, 115}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 300, 230},
      {0.25f, 0.5f, 0, 1, 80, 110},       {0.5f, 0, 0.5f, 0, 150, 0},
  };
  for (const Case& c : cases) {
    FixedBox box(20, 10, kRed);
    ListId id = root()->AddChild(&box, c.x, c.y, c.hjust, c.vjust, 0);
    Picture picture = Draw();
    // A 20 × 10 box is exactly 200 bright pixels, so any stretching or clipping would change the
    // count.
    EXPECT_EQ(picture.Count(0, 0, kWidth, kHeight, Bright), 200) << c.x << "," << c.y;
    EXPECT_TRUE(IsColor(picture.At(c.left, c.top), 255, 0, 0)) << c.x << "," << c.y;
    // The far corner is at the offsets 19 and 9, the last pixel still inside the box.
    EXPECT_TRUE(IsColor(picture.At(c.left + 19, c.top + 9), 255, 0, 0)) << c.x << "," << c.y;
    EXPECT_EQ(box.GetX(), c.left);
    EXPECT_EQ(box.GetY(), c.top);
    // This form moves the child's position, not its depth.
    root()->MoveChild(id, 0.0f, 0.0f);
    picture = Draw();
    // Only a box anchored at its own top-left lands on pixel (0, 0); with other anchors it partly
    // leaves the window, so those cases are let through by the OR.
    EXPECT_TRUE(IsColor(picture.At(0, 0), 255, 0, 0) || c.hjust > 0 || c.vjust > 0);
    root()->RemoveChildNoDelete(id);
  }
}

// Leaves GL in a state that would break later frames: odd projection and model-view, blending off.
class Vandal : public QuarnFrame {
 public:
  // These calls use fixed-function GL, so each change persists into later frames unless the
  // library resets it.
  void Render() const override {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.3f, 0.2f, 0);
    glScalef(0.1f, 0.1f, 1);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glColor4f(0, 0, 1, 1);
  }
};

// The vandal is drawn between the white box and the shade, so the shade only comes out right if
// the draw state is restored before it.
TEST_F(FrameTest, EachChildStartsFromTheLibrarysDrawState) {
  SolidBoxFrame white(Color(1, 1, 1, 1));
  Vandal vandal;
  FixedBox shade(20, 20, Color(0, 0, 0, 0.5f));
  Add(&white, 0.5, 0.5, 0.5, 0.5, 0);
  Add(&vandal, 0.5, 0.5, 0.5, 0.5, 1);
  // The 20 × 20 shade at the top-left corner covers pixels 0 to 19.
  Add(&shade, 0, 0, 0, 0, 2);
  Picture picture = Draw();
  EXPECT_TRUE(IsColor(picture.At(5, 5), 128, 128, 128, 3)) << "blended, at the top left";
  // (25, 25) lies just outside the shade, so it stays plain white.
  EXPECT_TRUE(IsColor(picture.At(25, 25), 255, 255, 255));
}

TEST_F(FrameTest, TextDrawsInsideItsFrameOnly) {
  TextFrame text("Hello", gGuiTextStyle);
  Add(&text, 0.5, 0.5, 0.5, 0.5, 0);
  Picture picture = Draw();
  int x = text.GetX(), y = text.GetY(), w = text.GetWidth(), h = text.GetHeight();
  ASSERT_GT(w, 10);
  // A single line of text is as tall as the font's line height at the style's pixel size.
  EXPECT_EQ(h, TestFont()->GetLineHeight(TextPixelSize(gGuiTextStyle.size)));
  EXPECT_NEAR(x + w / 2, kWidth / 2, 1);  // centred
  EXPECT_NEAR(y + h / 2, kHeight / 2, 1);
  int inside = picture.Count(x, y, x + w, y + h, Bright);
  EXPECT_GT(inside, 30);
  int everywhere = picture.Count(0, 0, kWidth, kHeight, Lit);
  // The ink over the whole window must equal the ink in the frame widened by one pixel left and
  // right, so glyphs may spill by at most that one pixel.
  EXPECT_EQ(everywhere, picture.Count(x - 1, y, x + w + 1, y + h, Lit)) << "text ink outside its frame";
  // Any pixel whose channels differ inside the box would mean tinted ink on white text.
  EXPECT_EQ(picture.Count(x, y, x + w, y + h, [](Rgba p) { return p.r != p.g || p.g != p.b; }), 0)
      << "white text has no colour cast";
}

TEST_F(FrameTest, TextColourAndSizeFollowTheFrame) {
  TextFrame text("Mm", gGuiTextStyle);
  text.SetColor(Color(1, 0, 0, 1));
  Add(&text, 0, 0, 0, 0, 0);
  Picture picture = Draw();
  int w = text.GetWidth(), h = text.GetHeight();
  // 20 is a floor that rules out an empty or wrongly coloured drawing without depending on the
  // font's exact shape.
  EXPECT_GT(picture.Count(0, 0, w, h, [](Rgba p) { return p.r > 128 && p.g == 0 && p.b == 0; }), 20);
  text.SetTextSize(gGuiTextStyle.size * 2);
  Picture bigger = Draw();
  // Doubling the size should double the line height, give or take rounding.
  EXPECT_NEAR(text.GetHeight(), 2 * h, 2);
  // Ink grows with area, about fourfold, so the test only asks for more than double.
  EXPECT_GT(bigger.Count(0, 0, kWidth, kHeight, Lit), 2 * picture.Count(0, 0, kWidth, kHeight, Lit));
}

TEST_F(FrameTest, FormattedTextTakesColoursFromMarkup) {
  // The test expects the first run of Ws in the red half and the second in the green half of the
  // frame.
  FancyTextFrame fancy("\1Cff0000ff\1WWW\1C00ff00ff\1WWW", gGuiTextStyle);
  Add(&fancy, 0, 0, 0, 0, 0);
  Picture picture = Draw();
  int w = fancy.GetWidth(), h = fancy.GetHeight();
  ASSERT_GT(w, 20);
  auto red = [](Rgba p) { return p.r > 128 && p.g < 20; };
  auto green = [](Rgba p) { return p.g > 128 && p.r < 20; };
  // Each half must contain only its own colour, so a colour that bleeds across the split fails one
  // of the zero counts.
  EXPECT_GT(picture.Count(0, 0, w / 2, h, red), 20);
  EXPECT_EQ(picture.Count(0, 0, w / 2, h, green), 0);
  EXPECT_GT(picture.Count(w / 2, 0, w, h, green), 20);
  EXPECT_EQ(picture.Count(w / 2, 0, w, h, red), 0);
  // The height h was measured on one line, so the second line is expected between h and 2h.
  fancy.SetText("\1Cffffffff\1WWW\nWWW");  // the white prefix scripts use; two lines
  picture = Draw();
  EXPECT_GT(picture.Count(0, h, w, 2 * h, Bright), 20) << "second line";
  // Over both lines, every pixel must be grey, with no tint left over from the earlier markup.
  EXPECT_EQ(picture.Count(0, 0, w, 2 * h, [](Rgba p) { return p.r != p.g || p.g != p.b; }), 0);
}

// Frames are not added to the tableau here. Each Render call draws the frame where the last
// SetPosition put it, as a script's render step would.
TEST_F(FrameTest, FreeStandingFrameDrawsWhereItIsPutAndClips) {
  TextFrame text("WWWW", gGuiTextStyle);
  window()->RenderFrames();  // clear; the frame is drawn by hand below, as scripts do from their render
  ResetFrameDrawState();
  int w = text.GetWidth(), h = text.GetHeight();
  text.SetPosition(40, 60, 0, 0, 0, 0);  // empty clip rectangle: no clipping
  text.Render();
  // The last four arguments are the clip rectangle; this one keeps x from 40 up to 40 + w/2.
  text.SetPosition(40, 120, 40, 120, 40 + w / 2, 120 + h);  // clipped to its left half
  text.Render();
  Picture picture = Picture::Capture();
  // The unclipped text at y = 60 must show ink in its right half too.
  EXPECT_GT(picture.Count(40 + w / 2, 60, 40 + w, 60 + h, Lit), 10);
  EXPECT_GT(picture.Count(40, 120, 40 + w / 2, 120 + h, Lit), 10);
  // The right half, widened by two pixels, must be dark: the clip rectangle cut the glyphs.
  EXPECT_EQ(picture.Count(40 + w / 2, 120, 40 + w + 2, 120 + h, Lit), 0);
  // The clip rectangle given to SetPosition can be read back.
  EXPECT_EQ(text.GetClipX2(), 40 + w / 2);
  FancyTextFrame fancy("\1Cff0000ff\1W", gGuiTextStyle);
  fancy.SetPosition(200, 10, 0, 0, 0, 0);
  fancy.Render();  // MultiParentFrame::Render through the virtual call
  picture = Picture::Capture();
  EXPECT_GT(picture.Count(200, 10, 200 + fancy.GetWidth(), 10 + fancy.GetHeight(),
                          [](Rgba p) { return p.r > 128 && p.g == 0; }), 5);
}

// Text drawn while a display list is being compiled: the glyphs go into the atlas at once (the list
// keeps only the drawing), so the list draws the text, other texts with those glyphs draw, and calling
// the list never changes the atlas.
TEST_F(FrameTest, TextInsideADisplayListLeavesTheAtlasIntact) {
  struct Case {
    GLenum mode;
    float size;  // a pixel size no other test uses: every glyph is new to the atlas
  } cases[] = {{GL_COMPILE, 0.0731f}, {GL_COMPILE_AND_EXECUTE, 21.0f / kHeight}};
  for (const Case& c : cases) {
    TextStyle style = gGuiTextStyle;
    style.size = c.size;
    TextFrame in_list("HxW", style), same("HxW", style), later("Qz", style);
    in_list.SetPosition(20, 20, 0, 0, 0, 0);
    same.SetPosition(20, 100, 0, 0, 0, 0);
    later.SetPosition(160, 100, 0, 0, 0, 0);
    const int w = in_list.GetWidth(), h = in_list.GetHeight();
    window()->RenderFrames();
    ResetFrameDrawState();
    // Each case compiles the text into a fresh list, which is deleted at the end so no lists pile
    // up across cases.
    GLuint list = glGenLists(1);
    glNewList(list, c.mode);
    in_list.Render();
    glEndList();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.mode;
    // GL_COMPILE only records, so the window stays dark, while GL_COMPILE_AND_EXECUTE also draws;
    // the comparison expects ink only in the second mode.
    EXPECT_EQ(Picture::Capture().Count(20, 20, 20 + w, 20 + h, Lit) > 10, c.mode == GL_COMPILE_AND_EXECUTE)
        << c.mode;

    // Two rounds show that replaying the list leaves the atlas unchanged, since texts drawn
    // straight from the atlas still show after it.
    for (int round = 0; round < 2; ++round) {  // calling the list again leaves the atlas as it was
      window()->RenderFrames();
      ResetFrameDrawState();
      // The list is played after a fresh clear, so all of its ink here comes from the replay.
      glCallList(list);
      same.Render();
      later.Render();
      Picture picture = Picture::Capture();
      EXPECT_GT(picture.Count(20, 20, 20 + w, 20 + h, Lit), 10) << c.mode << " the list, round " << round;
      EXPECT_GT(picture.Count(20, 100, 20 + w, 100 + h, Lit), 10) << c.mode << " the same glyphs, round " << round;
      EXPECT_GT(picture.Count(160, 100, 160 + later.GetWidth(), 100 + later.GetHeight(), Lit), 10)
          << c.mode << " glyphs placed after the list, round " << round;
    }
    glDeleteLists(list, 1);
  }
}

// Text drawn while a script's pixel-transfer state would blank an alpha upload: the glyphs still go into
// the atlas whole (texts drawn later with the plain state show them), and the script's transfer state
// and bound texture are as it left them.
TEST_F(FrameTest, GlyphsPlacedUnderAScriptsPixelTransferStayWhole) {
  struct Case {
    const char* name;
    GLenum pname;
    float value;
    float size;  // a pixel size no other test uses: every glyph is new to the atlas
  } cases[] = {{"alpha scale 0", GL_ALPHA_SCALE, 0, 25.0f / kHeight},
               {"alpha bias -1", GL_ALPHA_BIAS, -1, 27.0f / kHeight},
               {"colour maps on (the default maps give 0)", GL_MAP_COLOR, 1, 29.0f / kHeight}};
  for (const Case& c : cases) {
    TextStyle style = gGuiTextStyle;
    style.size = c.size;
    TextFrame first("HxW", style), again("HxW", style);
    first.SetPosition(20, 20, 0, 0, 0, 0);
    again.SetPosition(20, 100, 0, 0, 0, 0);
    const int w = first.GetWidth(), h = first.GetHeight();
    window()->RenderFrames();
    ResetFrameDrawState();
    GLuint script_texture = 0;
    glGenTextures(1, &script_texture);
    glBindTexture(GL_TEXTURE_2D, script_texture);
    // The script-like state is set after the texture is bound, so the checks below can see whether
    // text drawing restored both.
    glPixelTransferf(c.pname, c.value);
    first.Render();
    // −99 is a sentinel, so a glGetFloatv that writes nothing cannot match the case value.
    GLfloat after = -99;
    glGetFloatv(c.pname, &after);
    EXPECT_EQ(after, c.value) << c.name;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(script_texture)) << c.name << ": the script's texture stays bound";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;

    // Putting back the default transfer state means the next text shows only if its glyphs were
    // stored whole.
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    glPixelTransferf(GL_ALPHA_SCALE, 1);
    glPixelTransferf(GL_ALPHA_BIAS, 0);
    // Drawing `again` on a cleared window reuses the glyphs that `first` placed; they are not
    // placed a second time.
    window()->RenderFrames();
    ResetFrameDrawState();
    again.Render();
    EXPECT_GT(Picture::Capture().Count(20, 100, 20 + w, 100 + h, Lit), 10) << c.name << ": the placed glyphs";
    glDeleteTextures(1, &script_texture);
  }
}

// The inner box is anchored at its bottom-right corner at (1, 1), so it lands in the window's
// corner only if the focus frame gives its content the full window, not the spot where it was
// added.
TEST_F(FrameTest, FocusFrameGivesItsContentTheWindow) {
  TableauFrame inner;
  FocusFrame focus(&inner);
  FixedBox box(10, 10, kGreen);
  inner.AddChild(&box, 1, 1, 1, 1, 0);
  Add(&focus, 0.5, 0.5, 0.5, 0.5, 0);
  Picture picture = Draw();
  EXPECT_TRUE(IsColor(picture.At(kWidth - 1, kHeight - 1), 0, 255, 0));
  // This pixel is just outside the 10 × 10 box, so it stays black.
  EXPECT_TRUE(IsColor(picture.At(kWidth - 11, kHeight - 11), 0, 0, 0));
  inner.RemoveChildNoDelete(ListId());  // harmless
}

// Adds and removes tableau children while being drawn, as script drawing does.
class Meddler : public QuarnFrame {
 public:
  // The tableau and newcomer are not owned; both must outlive the Meddler.
  Meddler(TableauFrame* tableau, QuarnFrame* newcomer) : tableau_(tableau), newcomer_(newcomer) {}
  void Render() const override {
    // The victim is removed once, and then the pointer is cleared so later draws leave the tableau
    // alone.
    if (victim) {
      tableau_->RemoveChildNoDelete(*victim);
      victim = nullptr;
    }
    // The `added` check means the newcomer is added only once, at depth 10, above every other
    // child in the test.
    if (newcomer_ && added.IsEmpty()) added = tableau_->AddChild(newcomer_, 0.5, 0.5, 0.5, 0.5, 10);
  }
  // These fields are mutable because Render is const but has to update them during drawing.
  mutable ListId* victim = nullptr;
  mutable ListId added;

 private:
  TableauFrame* tableau_;
  QuarnFrame* newcomer_;
};

// The meddler at depth 0 is drawn first; during that draw it removes red (depth 5) and adds green
// (depth 10).
TEST_F(FrameTest, ChildrenMayChangeTheTableauWhileItDraws) {
  SolidBoxFrame red(kRed), green(kGreen);
  Meddler meddler(root(), &green);
  Add(&meddler, 0.5, 0.5, 0.5, 0.5, 0);
  ListId red_id = Add(&red, 0.5, 0.5, 0.5, 0.5, 5);
  meddler.victim = &red_id;
  Picture first = Draw();
  // The first picture is black: red was removed before its turn, and green arrived after this pass
  // had already chosen what to draw.
  EXPECT_TRUE(IsColor(first.At(5, 5), 0, 0, 0)) << "removed before its turn, added after this drawing";
  // On the next draw, green is in the tableau and shows.
  EXPECT_TRUE(IsColor(Draw().At(5, 5), 0, 255, 0));
  // The test removes the child the meddler added, so it cannot outlive the test's stack frames.
  root()->RemoveChildNoDelete(meddler.added);
}

TEST_F(FrameTest, WindowComesBackAfterDestroyWithTextIntact) {
  TextFrame text("Again", gGuiTextStyle);
  Add(&text, 0, 0, 0, 0, 0);
  EXPECT_GT(Draw().Count(0, 0, kWidth, kHeight, Lit), 20);
  window()->Destroy();
  EXPECT_FALSE(window()->IsCreated());
  // Think must get through a frame with no window without drawing.
  system()->Think();  // no window: nothing to draw
  QuarnWindowSettings settings;
  settings.resizable = false;
  ASSERT_TRUE(window()->Create(kWidth, kHeight, false, settings));
  // Text drawing after Create shows the glyph atlas was rebuilt for the new GL context.
  EXPECT_GT(Draw().Count(0, 0, kWidth, kHeight, Lit), 20) << "glyph atlas rebuilt for the new context";
  EXPECT_FALSE(window()->Create(kWidth, kHeight, false, settings)) << "already open";
}

TEST_F(FrameTest, TerminationSignalClosesTheWindow) {
  system()->Think();
  EXPECT_TRUE(window()->IsCreated());
  // The signal is only acted on in the next Think, which handles it as a quit and closes the
  // window.
  std::raise(SIGTERM);  // arrives as a quit event
  system()->Think();
  EXPECT_FALSE(window()->IsCreated());
}

}  // namespace
