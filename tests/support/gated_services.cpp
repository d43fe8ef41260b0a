/*
 * Holds the long service calls at a gate and builds the model that makes them. A call takes its
 * gate under the lock, marks its arrival, waits, and then runs the finish hook. Download and
 * verify share one routine that watches the job, while the script match watches the check it was
 * given.
 */
#include "support/gated_services.h"

#include "core/script_alignment.h"
#include "services/local_ai_job.h"

namespace cueloom::testing {

void GatedServices::pass(LocalAIJob& job, const Progress& report) {
  ++calls;
  std::shared_ptr<Gate> current;
  std::vector<std::string> texts;
  std::function<void()> end;
  {
    std::lock_guard guard(lock_);
    current = gate;
    texts = progress;
    end = finish;
  }
  if (report)
    for (const std::string& text : texts) report(text);
  current->arrive();
  // An open gate is seen before a cancel, so check() is reached only when the wait was given up.
  if (!current->pass([&job] { return job.isCancelled(); })) job.check();
  if (end) end();
}

ScriptMatchResult GatedServices::matchScript(std::string_view script, const std::vector<Subtitle>& cues,
                                             const std::function<void()>& check) {
  std::shared_ptr<Gate> current;
  {
    std::lock_guard guard(lock_);
    current = gate;
  }
  ++calls;
  current->arrive();
  // The alignment's own check is what sees the cancel here, as in the real call.
  bool cancelled = false;
  current->pass([&] {
    try {
      check();
    } catch (...) {
      cancelled = true;
    }
    return cancelled;
  });
  // Calling the check again raises the cancellation that the wait swallowed.
  if (cancelled) check();
  std::function<void()> end;
  {
    std::lock_guard guard(lock_);
    end = finish;
  }
  if (end) end();
  return ScriptAlignment::match(script, cues, check);
}

void GatedServices::downloadModel(const LocalModel&, LocalAIJob& job, const Progress& report) {
  {
    // Stored before the wait, so a test can fetch the reporter while the download is still held.
    std::lock_guard guard(lock_);
    kept_ = report;
  }
  pass(job, report);
}

void GatedServices::verifyModel(const LocalModel&, LocalAIJob& job) {
  pass(job, {});
}

JobGround::JobGround() {
  restart();
}

JobGround::JobGround(KeyStore& store) : store_(&store) {
  restart();
}

JobGround::~JobGround() {
  model_.reset();
}

LoomModel& JobGround::restart() {
  // The old model goes first, because it was built on the settings store replaced next.
  model_.reset();
  settings = std::make_unique<QtSettingsStore>(folder_.path() / "settings.json");
  LoomPlatform platform{
      *settings, *store_, files_, services,
      LoomPaths{folder_.path() / "Cueloom" / "Draft.json", folder_.path() / "Cueloom" / "StylePresets.json"}};
  model_ = std::make_unique<LoomModel>(platform);
  return *model_;
}

}  // namespace cueloom::testing
