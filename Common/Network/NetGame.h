#pragma once
// The session that keeps every peer of a network game in lockstep, and records or plays back the
// command stream of a single-player game. The application sets it up at start-up (mode from the
// application state, the network when the settings ask for one) and saves the recorded stream at
// shut-down; the game session asks it before each tick.
//
// For now it holds its flags and mode, starts the network through NetInterface (which fails: there
// is no peer transport yet), and checks at start-up that a command stream to be played back exists.
// The packets, the lockstep step and the stream's contents come with the session itself.
#include <string>

#include "Foundation/common/Singleton.h"

// What the session asks of the game it runs.
class NetGameHooks {
 public:
  virtual ~NetGameHooks() = default;

  // "Replay"/"Mouse" of the settings; read at start-up and used by nothing.
  bool Mouse = false;
};

namespace network {

class NetGame {
 public:
  enum Mode { ModeNone = 0, ModeRecord = 1, ModePlayback = 3 };

  static constexpr const wchar_t* ApplicationGuid = L"{C75CF9CE-F3B4-4133-9211-7FBC917494F6}";
  static constexpr const wchar_t* SessionName = L"Session";
  static constexpr const wchar_t* ReplayFolder = L"Replays/";

  static NetGame& Instance();

  // Back to the state of a new session. For tests.
  void Reset();

  // Closes any earlier peer, makes a new one for this application and selects its transport; the
  // session is networked afterwards. Raises NetInterface's failures.
  void Start();

  bool IsNetworked() const { return networked_; }
  void SetNetworked(bool networked) { networked_ = networked; }
  int GetMode() const { return mode_; }
  void SetMode(int mode) { mode_ = mode; }
  bool AcceptsConnections() const { return acceptConnections_; }
  void SetAcceptConnections(bool accept) { acceptConnections_ = accept; }

  bool IsNetworkedOrRecording() const { return networked_ || mode_ == ModeRecord; }
  bool IsPlayback() const { return mode_ == ModePlayback; }

  // Only in mode 1: the recorded stream into "Replays/" + file name.
  void SaveReplay(const std::wstring& fileName);
  // Only in mode 3: the stream of "Replays/" + file name. A missing file raises the file system's error.
  void LoadReplay(const std::wstring& fileName);

  NetGameHooks& GetHooks() { return hooks_; }

 private:
  friend struct Loki::CreateUsingNew<NetGame>;
  NetGame() = default;
  NetGame(const NetGame&) = delete;
  NetGame& operator=(const NetGame&) = delete;

  bool networked_ = false;
  int mode_ = ModeNone;
  bool acceptConnections_ = true;
  NetGameHooks hooks_;
};

}  // namespace network
