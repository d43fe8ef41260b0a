/*
 * Lets a test drive AI runs from start to finish and stop them at chosen moments. AIRunGround
 * points environment variables at its own folders, writes small model files there and starts a
 * model over RunServices, whose transcription, translation and review calls wait at a CallGate and
 * run the test's hook before the real work goes on. LoopbackService answers online requests on its
 * own thread and guards its request count with a lock. A test writes any draft first, calls
 * start(), and then lets waitUntilIdle() turn the event loop.
 */
#include "support/ai_run_ground.h"

#include <stdlib.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "services/support/digest.h"

namespace cueloom::testing {

namespace {

// Puts the lowest byte first whatever the host's byte order, as RIFF fields need: 16000 in four
// bytes becomes 80 3E 00 00.
void putLE(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// Keeps the pointer and not a copy, so the name must outlive the object; a literal does. The old
// value is copied before setenv(), which may invalidate what getenv() returned.
ScopedVariable::ScopedVariable(const char* name, const std::string& value) : name_(name) {
  if (const char* v = std::getenv(name)) previous_ = v;
  ::setenv(name, value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
  // A variable that was set but empty comes back empty; one that was not set is removed again.
  if (previous_)
    ::setenv(name_, previous_->c_str(), 1);
  else
    ::unsetenv(name_);
}

void CallGate::close() {
  std::lock_guard lock(lock_);
  closed_ = true;
}

// Returns at once when a call is already waiting, so it does not matter whether the call or the
// test gets there first.
bool CallGate::waitForCall(std::chrono::milliseconds limit) {
  std::unique_lock lock(lock_);
  return changed_.wait_for(lock, limit, [this] { return waiting_ > 0; });
}

void CallGate::open() {
  std::lock_guard lock(lock_);
  closed_ = false;
  changed_.notify_all();
}

// wait() gives up the lock only while the gate is closed. At an open gate a call raises and lowers
// waiting_ under one hold of the lock, so waitForCall() does not see it.
void CallGate::pass() {
  std::unique_lock lock(lock_);
  ++waiting_;
  changed_.notify_all();
  changed_.wait(lock, [this] { return !closed_; });
  --waiting_;
}

// The id does not choose the model: it is noted in askedModels, and the test's model is the
// answer.
LocalModel RunServices::speechModel(std::string_view id) const {
  askedModels.emplace_back(id);
  return model;
}

// The hook comes after the gate, so a test can hold the call, change the model, open the gate and
// still act on the job before the service starts.
void RunServices::enter(LocalAIJob& job) const {
  gate.pass();
  if (duringCall) duringCall(job);
}

std::vector<Subtitle> RunServices::transcribe(const std::filesystem::path& media,
                                              SubtitleAI::SpeechLanguage language, const LocalModel& m,
                                              LocalAIJob& job, bool allowEmpty,
                                              const Progress& progress) const {
  enter(job);
  return LoomServices::transcribe(media, language, m, job, allowEmpty, progress);
}

std::vector<Subtitle> RunServices::transcribeTimeline(const FCPAudioPlan& plan,
                                                      SubtitleAI::SpeechLanguage language, LocalAIJob& job,
                                                      const Recognize& recognize,
                                                      const Progress& progress) const {
  enter(job);
  return LoomServices::transcribeTimeline(plan, language, job, recognize, progress);
}

std::vector<Subtitle> RunServices::transcribeOnline(const std::filesystem::path& media,
                                                    SubtitleAI::SpeechLanguage language,
                                                    const SpeechAPIConfiguration& configuration,
                                                    LocalAIJob& job, bool allowEmpty,
                                                    const Progress& progress) const {
  enter(job);
  return LoomServices::transcribeOnline(media, language, configuration, job, allowEmpty, progress);
}

std::vector<Subtitle> RunServices::translate(std::span<const Subtitle> cues, SubtitleAI::Direction direction,
                                             bool proofread,
                                             std::optional<std::span<const Subtitle>> references,
                                             LocalAIJob& job, const Progress& progress) const {
  enter(job);
  // Goes straight to SubtitleAI::translate, where the other calls go on to LoomServices, so that
  // the test's translation settings can be passed along.
  return SubtitleAI::translate(cues, direction, proofread, references, job, progress, translation);
}

std::vector<Subtitle> RunServices::review(std::span<const Subtitle> cues,
                                          std::optional<std::span<const Subtitle>> references,
                                          const OnlineAIConfiguration& configuration, LocalAIJob& job,
                                          const Progress& progress) const {
  enter(job);
  return LoomServices::review(cues, references, configuration, job, progress);
}

LoopbackService::LoopbackService(Kind kind, std::string model, std::string key)
    : kind_(kind),
      model_(std::move(model)),
      key_(std::move(key)),
      server_(std::make_unique<httplib::Server>()) {
  using nlohmann::json;
  const std::string path = kind_ == Kind::chat ? "/v1/chat/completions" : "/v1/audio/transcriptions";
  server_->Post(path, [this](const httplib::Request& request, httplib::Response& response) {
    // Held for the whole answer, so requests are handled one at a time. The proofread hook runs
    // under it and must not call requests(), which takes the same lock.
    std::lock_guard guard(lock_);
    // Counted before the checks, so refused requests are included.
    ++requests_;
    const auto refuse = [&](int status, const std::string& why) {
      response.status = status;
      response.set_content(json{{"error", {{"message", why}}}}.dump(), "application/json");
    };
    // The key goes only as a bearer token, and not at all when there is none.
    const bool keyRight = key_.empty() ? !request.has_header("Authorization")
                                       : request.get_header_value("Authorization") == "Bearer " + key_;
    if (!keyRight) return refuse(401, "wrong key");
    // Comes after the key check: a wrong key gets 401 even while failWith is set.
    if (failWith) return refuse(*failWith, "service unavailable");
    if (kind_ == Kind::chat) {
      // With exceptions off, bad JSON gives a discarded value, which fails is_object() and ends as
      // a 400. A missing "stream" reads as true and is refused too, so the client must send false.
      const json body = json::parse(request.body, nullptr, false);
      if (!body.is_object() || body.value("model", "") != model_ || body.value("stream", true) ||
          !body.contains("messages") || body["messages"].size() != 2)
        return refuse(400, "bad request body");
      // The second message carries the rows as JSON text inside a string, hence a second parse.
      // The answer below nests its translations the same way.
      const json rows = json::parse(body["messages"][1].value("content", ""), nullptr, false);
      if (!rows.is_array()) return refuse(400, "rows are not an array");
      json translations = json::array();
      for (const json& row : rows) {
        std::optional<std::string> reference;
        if (row.contains("reference")) reference = row["reference"].get<std::string>();
        translations.push_back(
            {{"id", row["id"]}, {"text", proofread(row["text"].get<std::string>(), reference)}});
      }
      const json answer = {
          {"choices", json::array({{{"index", 0},
                                    {"message",
                                     {{"role", "assistant"},
                                      {"content", json{{"translations", translations}}.dump()}}}}})}};
      response.set_content(answer.dump(), "application/json");
      return;
    }
    if (!request.has_file("model") || request.get_file_value("model").content != model_ ||
        request.get_file_value("response_format").content != "verbose_json" || !request.has_file("file"))
      return refuse(400, "bad form");
    const std::string& audio = request.get_file_value("file").content;
    // 44 bytes is the length of the header writeTones() makes, so a WAV without samples is refused
    // as well.
    if (audio.size() <= 44 || audio.compare(0, 4, "RIFF") != 0) return refuse(400, "not a WAV upload");
    json answer = {{"text", ""}, {"segments", json::array()}};
    for (const Segment& segment : segments)
      answer["segments"].push_back({{"start", segment.start}, {"end", segment.end}, {"text", segment.text}});
    response.set_content(answer.dump(), "application/json");
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("no port on 127.0.0.1");
  // The port is bound before the thread starts, so base() is right from then on. The loop below
  // holds the constructor until the server runs, so the destructor has a running server to stop.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackService::~LoopbackService() {
  // Makes listen_after_bind() return; without it join() would not come back.
  server_->stop();
  thread_.join();
}

// Ends in the "/v1" that the registered paths begin with, so a client adds only the rest, such as
// "/chat/completions".
std::string LoopbackService::base() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/v1";
}

int LoopbackService::requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

void writeTones(const std::filesystem::path& file, double seconds,
                const std::vector<std::pair<double, double>>& tones) {
  constexpr int rate = 16000;
  const auto frames = static_cast<uint32_t>(std::lround(seconds * rate));
  std::string data;
  data.reserve(size_t{frames} * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    // The end is not part of a tone, and overlapping tones do not add up: a sample is either loud
    // or silent.
    const bool loud = std::any_of(tones.begin(), tones.end(),
                                  [&](auto tone) { return t >= tone.first && t < tone.second; });
    const double value = loud ? 0.5 * std::sin(2 * M_PI * 440 * t) : 0;
    // Goes through int16_t so that negative samples keep their two's complement bits: -1 is
    // written as FF FF.
    putLE(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(value * 32767))), 2);
  }
  std::string wav = "RIFF";
  // Counts what follows this field: the other 36 header bytes and the samples. One second gives
  // 32000 bytes of samples and 32036 here.
  putLE(wav, static_cast<uint32_t>(36 + data.size()), 4);
  wav += "WAVEfmt ";
  putLE(wav, 16, 4);
  putLE(wav, 1, 2);  // PCM
  putLE(wav, 1, 2);  // mono
  putLE(wav, rate, 4);
  putLE(wav, rate * 2, 4);
  putLE(wav, 2, 2);
  putLE(wav, 16, 2);
  wav += "data";
  putLE(wav, static_cast<uint32_t>(data.size()), 4);
  writeFile(file, wav + data);
}

// folder_ must stay declared ahead of the three variables, whose values are built from its path.
AIRunGround::AIRunGround()
    : helpers_("KESTRAN_SUBTITLE_HELPERS", CUELOOM_BINARY_DIR "/tests/helpers"),
      models_("KESTRAN_SUBTITLE_MODELS", (folder_.path() / "models").string()),
      temporary_("TMPDIR", (folder_.path() / "tmp").string()) {
  std::filesystem::create_directories(folder_.path() / "models");
  // workFolders() iterates over this folder and would throw if it were missing.
  std::filesystem::create_directories(folder_.path() / "tmp");
  useSpeechModel("energy");
  useTranslationModel("loading=1\n");
}

AIRunGround::~AIRunGround() {
  // The gate lets a held call go; the model's runner cancels a run still going and waits for it.
  services.gate.open();
  model_.reset();
  finishTurn();
}

void AIRunGround::useSpeechModel(const std::string& behaviour) {
  const std::string content = behaviour + "\nweights of a test model\n";
  // The name comes from the behaviour, so each behaviour gets a file of its own, while the model's
  // sha256 and size describe the whole content: "energy" makes a file of 31 bytes.
  const std::string name = "ggml-" + testing_ground::sha256Hex(behaviour).substr(0, 12) + ".bin";
  writeFile(folder_.path() / "models" / name, content);
  services.model = {};
  services.model.id = "speech";
  services.model.title = "Test speech model";
  services.model.filename = name;
  services.model.sha256 = testing_ground::sha256Hex(content);
  services.model.bytes = static_cast<int64_t>(content.size());
}

// Here the file is the behaviour text alone, so the 12 characters in the name are also the first
// of the model's sha256.
void AIRunGround::useTranslationModel(const std::string& behaviour) {
  const std::string name = "qwen-" + testing_ground::sha256Hex(behaviour).substr(0, 12) + ".gguf";
  writeFile(folder_.path() / "models" / name, behaviour);
  services.translation.model.filename = name;
  services.translation.model.bytes = static_cast<int64_t>(behaviour.size());
  services.translation.model.sha256 = testing_ground::sha256Hex(behaviour);
}

void AIRunGround::writeDraft(const LoomSession& session) {
  writeFile(draftFile(), session.encoded());
}

LoomModel& AIRunGround::start() {
  // The old model goes before the settings store it was given is replaced. A second start uses the
  // same folder and so the same draft and settings files.
  model_.reset();
  settings_ = std::make_unique<QtSettingsStore>(folder_.path() / "settings.json");
  LoomPlatform platform{*settings_, keys, files_, services,
                        LoomPaths{draftFile(), folder_.path() / "Cueloom" / "StylePresets.json"}};
  model_ = std::make_unique<LoomModel>(platform);
  return *model_;
}

// Needs a started model. The job's results may arrive as events on this thread, so it must not
// simply block. After a timeout the job is still running.
bool AIRunGround::waitUntilIdle(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (model_->aiBusy()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QThread::msleep(2);
  }
  finishTurn();
  return true;
}

std::vector<std::string> AIRunGround::backupFiles() const {
  // No backup folder yet means no backups, not an error.
  if (!std::filesystem::exists(backups())) return {};
  return filesBelow(backups());
}

// The order is whatever the directory gives, so a test should not rely on it.
std::vector<std::filesystem::path> AIRunGround::workFolders() const {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path() / "tmp"))
    if (entry.path().filename().string().starts_with("KESTRAN-Subtitle-")) found.push_back(entry.path());
  return found;
}

}  // namespace cueloom::testing
