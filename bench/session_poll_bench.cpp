// The 0.4 s poll of a session link while the file holds something large that does not decode: what the
// GUI thread's event loop feels. A 10 ms heartbeat timer runs beside the polls for 3 s; the figure is
// the longest gap between two beats beyond its 10 ms (0 for an event loop that never waits). Budget:
// under a frame (16 ms). Also counted: how often the file was read (opened) in those 3 s.
#include <sys/inotify.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "core/atomic_file.h"
#include "core/loom_session.h"
#include "model/loom_model.h"
#include "bench/model_bench_ground.h"
#include "bench/run_benchmarks.h"

namespace {

using namespace cueloom;

// A valid record of about 15 MB.
std::string largeRecord() {
  LoomSession session;
  for (int i = 0; i < 150'000; ++i) {
    const int64_t start = int64_t{i} * 2000;
    session.items.push_back({i + 1, start, start + 1500, "这是第" + std::to_string(i) + "条字幕，用来测试轮询。"});
  }
  return session.encoded();
}

void BM_PollOfABadLargeFile(benchmark::State& state) {
  bench::ModelGround ground;
  const std::filesystem::path sessions = ground.sessionFolder();
  std::filesystem::create_directories(sessions);
  const std::filesystem::path file = sessions / (Uuid::random().string() + ".json");
  LoomSession small;
  small.items = {{1, 0, 1000, "开始"}};
  writeFileAtomically(file, small.encoded());

  std::string bad;
  if (state.range(0) == 0) {
    bad = largeRecord();
    bad.pop_back();  // cut short by one byte
  } else {
    bad.assign(kMaximumSessionBytes, '[');
  }
  state.counters["file_MB"] = static_cast<double>(bad.size()) / 1e6;
  LoomModel& model = ground.model();
  model.receiveURL(LoomSession::launchURL(file));
  if (model.failure()) {
    state.SkipWithError(model.failure()->c_str());
    return;
  }
  writeFileAtomically(file, bad);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Closings are watched too: they part the openings, which inotify would otherwise merge.
  ::inotify_add_watch(watch, sessions.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);

  for (auto _ : state) {
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer beat;
    beat.setInterval(10);
    QObject::connect(&beat, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      longest = std::max(longest, now - last);
      last = now;
    });
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    clock.start();
    beat.start();
    loop.exec();
    state.SetIterationTime(static_cast<double>(std::max<qint64>(longest - 10, 0)) / 1000.0);
    state.counters["longest_stall_ms"] = static_cast<double>(std::max<qint64>(longest - 10, 0));
  }
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_OPEN) != 0 && event->len > 0 && file.filename() == event->name) ++opens;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  state.counters["reads_in_3s"] = opens;
}
BENCHMARK(BM_PollOfABadLargeFile)
    ->ArgName("all_brackets")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  return bench::runBenchmarks(argc, argv);
}
