// Stand-in for whisper.cpp's command-line recogniser, for tests. It accepts only the argument list the
// local recognition passes ("-m M -f WAV -l auto|zh|en -t 4 -oj -of OUT -ml 56 -sow -np"), refusing any
// other with exit status 64, and writes OUT.json as the real program does. Speech is found by energy in
// the 16-bit PCM WAV, so real audio gives real times: every run of 10 ms windows louder than -30 dBFS,
// with gaps under 300 ms bridged, is one segment "语音 N".
//
// The first line of the model file chooses another behaviour:
//   fail          exit with status 3
//   no-result     exit 0 without writing the result
//   not-json      write a result that is not JSON
//   size N        write a valid result of exactly N bytes
//   slow          sleep 60 s before answering
//   ignore-term   ignore SIGTERM, then sleep 60 s
//   echo          one segment whose text names the language and the model path
//   spans A-B,…   one segment "段 N" per millisecond span, as given
//   split N TEXT  TEXT (the rest of the line, any bytes) cut every N bytes into segments of one second
//                 each, as the real program cuts by length without regard to UTF-8 characters
//
// Texts are written byte for byte with only '"' and '\' escaped, as the real program writes them: a
// lone UTF-8 lead byte or a raw control character goes into the result as it is.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int refuse(const std::string& why) {
  std::cerr << "whisper-cli stand-in: " << why << "\n";
  return 64;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

uint32_t le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// The samples of a 16-bit PCM mono WAV, or nothing when it is not one.
bool readWav(const std::string& bytes, std::vector<int16_t>& samples, uint32_t& rate) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
  size_t at = 12;
  bool format = false;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const uint32_t size = le32(bytes, at + 4);
    const size_t body = at + 8;
    if (id == "fmt " && body + 16 <= bytes.size()) {
      const uint16_t channels = uint16_t(uint8_t(bytes[body + 2]) | uint8_t(bytes[body + 3]) << 8);
      rate = le32(bytes, body + 4);
      const uint16_t bits = uint16_t(uint8_t(bytes[body + 14]) | uint8_t(bytes[body + 15]) << 8);
      if (channels != 1 || bits != 16 || rate == 0) return false;
      format = true;
    } else if (id == "data" && format) {
      const size_t n = std::min<size_t>(size, bytes.size() - body) / 2;
      samples.resize(n);
      for (size_t i = 0; i < n; ++i)
        samples[i] = int16_t(uint8_t(bytes[body + 2 * i]) | uint8_t(bytes[body + 2 * i + 1]) << 8);
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

struct Segment {
  int64_t from, to;
  std::string text;
};

std::vector<Segment> findSpeech(const std::vector<int16_t>& samples, uint32_t rate) {
  const size_t window = rate / 100;
  std::vector<Segment> out;
  int64_t start = -1, lastLoud = -1;
  for (size_t w = 0; w * window < samples.size(); ++w) {
    double energy = 0;
    const size_t end = std::min(samples.size(), (w + 1) * window);
    for (size_t i = w * window; i < end; ++i) energy += double(samples[i]) * samples[i];
    const double rms = std::sqrt(energy / double(end - w * window));
    const int64_t ms = int64_t(w) * 10;
    if (rms > 1036) {  // -30 dBFS
      if (start >= 0 && ms - lastLoud > 300) {
        out.push_back({start, lastLoud, ""});
        start = -1;
      }
      if (start < 0) start = ms;
      lastLoud = ms + 10;
    }
  }
  if (start >= 0) out.push_back({start, lastLoud, ""});
  for (size_t i = 0; i < out.size(); ++i) out[i].text = " 语音 " + std::to_string(i + 1);
  return out;
}

std::string stamp(int64_t ms) {
  char b[32];
  std::snprintf(b, sizeof b, "%02lld:%02lld:%02lld,%03lld", (long long)(ms / 3600000),
                (long long)(ms / 60000 % 60), (long long)(ms / 1000 % 60), (long long)(ms % 1000));
  return b;
}

std::string escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '"' || c == '\\') o += '\\';
    o += c;
  }
  return o;
}

std::string result(const std::vector<Segment>& segments) {
  std::string json = "{\"systeminfo\":\"stand-in\",\"result\":{\"language\":\"zh\"},\"transcription\":[";
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    if (i) json += ",";
    json += "{\"timestamps\":{\"from\":\"" + stamp(s.from) + "\",\"to\":\"" + stamp(s.to) +
            "\"},\"offsets\":{\"from\":" + std::to_string(s.from) + ",\"to\":" + std::to_string(s.to) +
            "},\"text\":\"" + escape(s.text) + "\"}";
  }
  return json + "]}";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() != 15) return refuse("expected 15 arguments, got " + std::to_string(a.size()));
  const std::vector<std::pair<size_t, std::string>> fixed{{0, "-m"},  {2, "-f"},    {4, "-l"},  {6, "-t"},
                                                          {7, "4"},   {8, "-oj"},   {9, "-of"}, {11, "-ml"},
                                                          {12, "56"}, {13, "-sow"}, {14, "-np"}};
  for (const auto& [at, text] : fixed) {
    if (a[at] != text)
      return refuse("argument " + std::to_string(at + 1) + " must be " + text + ", not " + a[at]);
  }
  const std::string& language = a[5];
  if (language != "auto" && language != "zh" && language != "en")
    return refuse("unknown language " + language);
  const std::string& output = a[10];
  if (output.size() >= 5 && output.compare(output.size() - 5, 5, ".json") == 0)
    return refuse("-of takes no extension");

  const std::string model = readAll(a[1]);
  const std::string behaviour = model.substr(0, model.find('\n'));
  std::vector<int16_t> samples;
  uint32_t rate = 0;
  if (!readWav(readAll(a[3]), samples, rate)) return refuse("not a 16-bit mono WAV: " + a[3]);

  if (behaviour == "fail") return 3;
  if (behaviour == "no-result") return 0;
  if (behaviour == "ignore-term") std::signal(SIGTERM, SIG_IGN);
  if (behaviour == "slow" || behaviour == "ignore-term")
    std::this_thread::sleep_for(std::chrono::seconds(60));

  std::string json;
  if (behaviour == "not-json") {
    json = "whisper says hello";
  } else if (behaviour.rfind("size ", 0) == 0) {
    const size_t size = std::stoul(behaviour.substr(5));
    json = result({{0, 500, "x"}});
    json.insert(json.size() - 1, ",\"padding\":\"\"");
    json.insert(json.size() - 2, std::string(size - json.size(), 'p'));
  } else if (behaviour.rfind("spans ", 0) == 0) {
    std::vector<Segment> spans;
    std::stringstream list(behaviour.substr(6));
    for (std::string item; std::getline(list, item, ',');) {
      const size_t dash = item.find('-', 1);
      spans.push_back({std::stoll(item.substr(0, dash)), std::stoll(item.substr(dash + 1)),
                       "段 " + std::to_string(spans.size() + 1)});
    }
    json = result(spans);
  } else if (behaviour.rfind("split ", 0) == 0) {
    const size_t space = behaviour.find(' ', 6);
    const size_t size = std::stoul(behaviour.substr(6, space - 6));
    const std::string text = space == std::string::npos ? std::string() : behaviour.substr(space + 1);
    std::vector<Segment> pieces;
    for (size_t at = 0; at < text.size(); at += size) {
      const auto n = static_cast<int64_t>(pieces.size());
      pieces.push_back({n * 1000, (n + 1) * 1000, text.substr(at, size)});
    }
    json = result(pieces);
  } else if (behaviour == "echo") {
    json = result({{0, 1000, "language " + language + " model " + a[1]}});
  } else {
    json = result(findSpeech(samples, rate));
  }
  std::ofstream(output + ".json", std::ios::binary) << json;
  return 0;
}
