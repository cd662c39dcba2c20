// The one window with its OpenGL context, and the frames drawn in it on every pass.
// Create it once with a size and settings; the pass step of `System::Think` draws into it.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QuarnFrame;
class TableauFrame;

// How a window may be sized. The host changes `resizable` and the two aspect bounds.
struct QuarnWindowSettings {
  int multisamples = 0;              // samples per pixel for antialiasing; 0 or 1: none
  bool resizable = true;             // the user may resize the window
  int min_width = 128;               // smallest size a resizable window may take, in pixels
  int min_height = 128;
  float min_aspect = 0.40000004f;    // smallest width / height a resize may give
  float min_inverse_aspect = 0.22500001f;  // smallest height / width a resize may give
};

class QuarnWindow {
 public:
  QuarnWindow();
  ~QuarnWindow();

  void SetTitle(const std::string& title);  // before or after Create
  const std::string& GetTitle() const { return title_; }

  // Opens the window with a current GL context. False (with a log line saying why) when no display
  // exists or no GL context can be made; the window then stays uncreated.
  bool Create(int width, int height, bool fullscreen, const QuarnWindowSettings& settings);
  void Destroy();  // closes the window and its GL context; frames added to it are not deleted
  bool IsCreated() const { return created_; }

  // Adds a frame to the window's own tableau (see `TableauFrame::AddChild`). The window never deletes it.
  void AddFrame(QuarnFrame* frame, float x, float y, float hjust, float vjust, int depth);
  TableauFrame* GetRoot() const { return root_; }

  int GetWidth() const { return width_; }    // drawable size in pixels
  int GetHeight() const { return height_; }

  // Vertical sync, applied by the next pass step. On by default; the environment variable
  // QUARN_VSYNC=0 keeps it off whatever is asked here.
  void SetVsync(bool on) {
    if (vsync_ != on) {
      vsync_ = on;
      vsync_applied_ = false;
    }
  }

  // Counts GL contexts made by this window; GL objects of an older context are gone.
  int GetContextSerial() const { return context_serial_; }

  // The pass step's drawing: apply pending options, clear, lay out and draw the frames (RenderFrames),
  // then show the picture (SwapBuffers). Tests read pixels between the two.
  void RenderFrames();
  void SwapBuffers();
  void HandleResize(int width, int height);  // the window's size changed (library internal)

  // Saves the next picture drawn, just before it is shown, as a PNG file (RGB, the window's size).
  // A file that cannot be written gives one log line; a window closed before its next picture saves
  // nothing (one log line per file).
  void RequestCapture(const std::string& path) { captures_.push_back(path); }
  // Keeps a copy of every picture drawn (a read-back per pass) and saves the last one as a PNG file
  // when the window is closed or destroyed.
  void KeepLastPicture(const std::string& path) { last_picture_path_ = path; }
  void* GetNativeWindow() const { return native_window_; }

  // Runs `work` with a second GL context current that shares textures with the window's, then makes the
  // window's context current again: for texture uploads that must take effect now whatever state the
  // window's context is in (a display list being compiled records uploads instead of running them).
  // The context is made on first use. False, without running `work`, when there is no window or no
  // such context can be made.
  bool RunInUploadContext(const std::function<void()>& work);

 private:
  void DrawFrames();  // RenderFrames without the primitive count
  std::string title_ = "quarn";
  bool created_ = false;
  int width_ = 0, height_ = 0;
  bool vsync_ = true;
  bool vsync_applied_ = false;
  int context_serial_ = 0;
  void* native_window_ = nullptr;
  void* gl_context_ = nullptr;
  void* upload_context_ = nullptr;  // shares the window context's textures; made on first use
  bool upload_context_failed_ = false;
  TableauFrame* root_;
  std::vector<std::string> captures_;  // files waiting for the next picture
  std::string last_picture_path_;
  std::vector<unsigned char> last_picture_;  // RGB rows from the bottom
  int last_picture_width_ = 0, last_picture_height_ = 0;

  void ReadPicture(std::vector<unsigned char>* rgb);
  void WriteCaptures();
};

QuarnWindow* window();  // the one window
