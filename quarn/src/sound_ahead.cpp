// Sound files decoded ahead, on a worker thread, while the window and the scripts start; LoadFile takes
// them. Nothing changes for a file the worker did not finish well: the call decodes it itself.
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quarn/sound.h"
#include "quarn/stream.h"
#include "sound_decode.h"
#include "sound_device.h"

namespace {

constexpr size_t kMaxFiles = 64;
constexpr off_t kMaxFileBytes = 4 << 20;
constexpr size_t kMaxDecodedBytes = size_t{64} << 20;

// What a file was when the worker read it: a file changed since is decoded again at the call.
struct FileState {
  off_t size = -1;
  int64_t modified_ns = 0;
  bool operator==(const FileState& other) const { return size == other.size && modified_ns == other.modified_ns; }
};

FileState StateOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return FileState{};
  return FileState{info.st_size, int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

struct Entry {
  enum State { kQueued, kDecoding, kDecoded, kRefused, kTaken } state = kQueued;
  std::string path;
  FileState file;
  DecodedSound sound;
};

struct Ahead {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Entry> entries;
  bool stop = false, done = false, started = false, ended = false;
  std::thread worker;
};

Ahead& ahead() {
  static Ahead* state = new Ahead;  // lives to the end of the process
  return *state;
}

void Work(Ahead& a) {
  size_t decoded_bytes = 0;
  std::unique_lock<std::mutex> lock(a.mutex);
  for (size_t i = 0; i < a.entries.size() && !a.stop; ++i) {
    if (a.entries[i].state != Entry::kQueued) continue;  // taken by a call before the worker came to it
    a.entries[i].state = Entry::kDecoding;
    std::string path = a.entries[i].path;
    lock.unlock();
    FileState before = StateOf(path);
    DecodedSound sound;
    bool ok = false;
    if (before.size >= 0 && before.size <= kMaxFileBytes) {
      InputStream stream(path);
      ok = DecodeSound(&stream, false, &sound, /*quiet=*/true) && StateOf(path) == before;
    }
    size_t bytes = sound.samples.size() * sizeof(short);
    ok = ok && decoded_bytes + bytes <= kMaxDecodedBytes;
    lock.lock();
    Entry& entry = a.entries[i];  // (the list does not change while the worker runs)
    if (ok) {
      decoded_bytes += bytes;
      entry.file = before;
      entry.sound = std::move(sound);
      entry.state = Entry::kDecoded;
    } else {
      entry.state = Entry::kRefused;
    }
    a.changed.notify_all();
  }
  a.done = true;
  a.changed.notify_all();
}

void JoinWorker() {
  Ahead& a = ahead();
  {
    std::lock_guard<std::mutex> lock(a.mutex);
    a.stop = true;
  }
  if (a.worker.joinable()) a.worker.join();
}

// The decoded sound of `path`, if the worker has it (waiting while it decodes it); false when the call
// must decode the file itself.
bool TakeDecodedAhead(const std::string& path, DecodedSound* out) {
  Ahead& a = ahead();
  std::unique_lock<std::mutex> lock(a.mutex);
  for (Entry& entry : a.entries) {
    if (entry.path != path) continue;
    if (entry.state == Entry::kQueued) {  // not begun: the call is quicker on its own
      entry.state = Entry::kTaken;
      return false;
    }
    a.changed.wait(lock, [&entry] { return entry.state != Entry::kDecoding; });
    bool usable = entry.state == Entry::kDecoded && StateOf(path) == entry.file;
    if (usable) *out = std::move(entry.sound);
    entry.sound = DecodedSound();
    entry.state = Entry::kTaken;
    return usable;
  }
  return false;
}

}  // namespace

void DecodeSoundsAhead(const std::vector<std::string>& paths) {
  Ahead& a = ahead();
  if (a.started || paths.empty()) return;
  a.started = true;
  for (const std::string& path : paths) {
    if (a.entries.size() == kMaxFiles) break;
    a.entries.push_back(Entry{Entry::kQueued, path, FileState{}, DecodedSound()});
  }
  if (!StartWorker(&a.worker, [&a] { Work(a); })) {
    a.entries.clear();  // no thread: every call decodes its own file, as without this
    return;
  }
  std::atexit(JoinWorker);
}

void SoundsAheadPassStep() {
  Ahead& a = ahead();
  if (!a.started || a.ended) return;
  std::lock_guard<std::mutex> lock(a.mutex);
  a.stop = true;  // the worker ends after its current file
  if (!a.done) return;
  // Done: the sounds nobody took go (the thread is joined at exit, as it may still be returning).
  std::vector<Entry>().swap(a.entries);
  a.ended = true;
}

SoundSample* SoundSample::LoadFile(const std::string& path, bool force_mono, float volume) {
  DecodedSound sound;
  if (!force_mono && TakeDecodedAhead(path, &sound)) return FromDecoded(&sound, path, volume);
  InputStream stream(path);
  return Load(&stream, force_mono, volume);
}
