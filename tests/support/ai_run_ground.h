// What the tests of the AI runs stand on: a model started in a temporary folder over the real
// services, with the helper stand-ins of the test build, a models folder of its own, and a gate at
// which a test can hold a service call while it changes the model.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/loom_session.h"
#include "model/loom_model.h"
#include "model/platform.h"
#include "model/settings_store.h"
#include "model/system_services.h"
#include "services/key_store.h"
#include "services/local_models.h"
#include "services/local_translation.h"
#include "support/model_ground.h"

namespace httplib {
class Server;
}

namespace cueloom::testing {

// Sets an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// Holds service calls on their pool thread until the test lets them go.
class CallGate {
 public:
  void close();
  // Waits until a call stands at the closed gate; false after `limit`.
  bool waitForCall(std::chrono::milliseconds limit = std::chrono::seconds(20));
  void open();
  // Called by the services before each call.
  void pass();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool closed_ = false;
  int waiting_ = 0;
};

// The real services, with the speech model of the test in place of the catalogue's row, every call
// passing the gate first, and a hook that runs in the call (on the pool thread) with its job.
class RunServices final : public LoomServices {
 public:
  std::string speechModelID(std::string_view id) const override { return std::string(id); }
  // The script match and model downloads are not part of the runs: the real services answer them.
  ScriptMatchResult matchScript(std::string_view script, const std::vector<Subtitle>& cues,
                                const std::function<void()>& check) override {
    return system_.matchScript(script, cues, check);
  }
  void downloadModel(const LocalModel& model, LocalAIJob& job, const Progress& progress) override {
    system_.downloadModel(model, job, progress);
  }
  void verifyModel(const LocalModel& model, LocalAIJob& job) override { system_.verifyModel(model, job); }
  LocalModel speechModel(std::string_view id) const override;
  std::vector<Subtitle> transcribe(const std::filesystem::path& media, SubtitleAI::SpeechLanguage language,
                                   const LocalModel& model, LocalAIJob& job, bool allowEmpty,
                                   const Progress& progress) const override;
  std::vector<Subtitle> transcribeTimeline(const FCPAudioPlan& plan, SubtitleAI::SpeechLanguage language,
                                           LocalAIJob& job, const Recognize& recognize,
                                           const Progress& progress) const override;
  std::vector<Subtitle> transcribeOnline(const std::filesystem::path& media,
                                         SubtitleAI::SpeechLanguage language,
                                         const SpeechAPIConfiguration& configuration, LocalAIJob& job,
                                         bool allowEmpty, const Progress& progress) const override;
  std::vector<Subtitle> translate(std::span<const Subtitle> cues, SubtitleAI::Direction direction,
                                  bool proofread, std::optional<std::span<const Subtitle>> references,
                                  LocalAIJob& job, const Progress& progress) const override;
  std::vector<Subtitle> review(std::span<const Subtitle> cues,
                               std::optional<std::span<const Subtitle>> references,
                               const OnlineAIConfiguration& configuration, LocalAIJob& job,
                               const Progress& progress) const override;

  LocalModel model;
  SubtitleAI::TranslationSettings translation;  // the llama-server stand-in's model
  mutable CallGate gate;
  std::function<void(LocalAIJob&)> duringCall;
  mutable std::vector<std::string> askedModels;  // the ids speechModel() was asked for

 private:
  void enter(LocalAIJob& job) const;

 private:
  SystemServices system_;
};

// A WAV file of 16 kHz mono 16-bit samples: a 440 Hz tone in each [start, end) second interval.
void writeTones(const std::filesystem::path& file, double seconds,
                const std::vector<std::pair<double, double>>& tones);

// An online service on 127.0.0.1 (plain HTTP, which the services allow only on this machine). It keeps
// to the services' contract: a POST to its path with the expected model and bearer key, else 400 or 401.
class LoopbackService {
 public:
  enum class Kind { chat, transcription };
  LoopbackService(Kind kind, std::string model, std::string key);
  ~LoopbackService();
  LoopbackService(const LoopbackService&) = delete;
  LoopbackService& operator=(const LoopbackService&) = delete;

  // "http://127.0.0.1:<port>/v1".
  std::string base() const;
  int requests() const;

  // Chat: the proofread text of each row (its "text" and, when given, its "reference").
  std::function<std::string(const std::string& text, const std::optional<std::string>& reference)> proofread =
      [](const std::string& text, const std::optional<std::string>&) { return text; };
  // When set, every request is answered with this status and a small error body.
  std::optional<int> failWith;
  // Transcription: the "segments" answered for every upload, in seconds from its start.
  struct Segment {
    double start, end;
    std::string text;
  };
  std::vector<Segment> segments;

 private:
  Kind kind_;
  std::string model_, key_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex lock_;
  int requests_ = 0;
};

class AIRunGround {
 public:
  AIRunGround();
  ~AIRunGround();

  // A speech model file whose first line picks the whisper stand-in's behaviour, as the model the
  // runs use.
  void useSpeechModel(const std::string& behaviour);
  // A translation model file whose lines pick the llama-server stand-in's behaviours.
  void useTranslationModel(const std::string& behaviour);
  // Writes the draft the next start restores.
  void writeDraft(const LoomSession& session);
  LoomModel& start();
  LoomModel& model() { return *model_; }
  // Lets the event loop run until the model's job is over; false when it is still busy after `limit`.
  bool waitUntilIdle(std::chrono::milliseconds limit = std::chrono::seconds(60));

  std::filesystem::path folder() const { return folder_.path(); }
  std::filesystem::path draftFile() const { return folder_.path() / "Cueloom" / "Draft.json"; }
  std::filesystem::path backups() const { return folder_.path() / "Cueloom" / "Backups"; }
  // The backup files, by name.
  std::vector<std::string> backupFiles() const;
  // The work folders the services left in the temporary folder.
  std::vector<std::filesystem::path> workFolders() const;

  RunServices services;
  MemoryKeyStore keys;

 private:
  TemporaryFolder folder_;
  ScopedVariable helpers_;
  ScopedVariable models_;
  ScopedVariable temporary_;
  std::unique_ptr<QtSettingsStore> settings_;
  CancellingFileChooser files_;
  std::unique_ptr<LoomModel> model_;
};

}  // namespace cueloom::testing
