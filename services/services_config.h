// Where the services reach out to: the model hub, the repositories, revisions, file names, sizes and
// digests of the downloadable models, and the hosts of the two known chat-completions providers.
// These are the only places the application downloads from; nothing at run time (no setting, no
// environment variable) changes them. Tests build their own catalogue rows and hub base instead.
#pragma once

#include <cstdint>
#include <string_view>

namespace cueloom::config {

// The model hub's HTTPS base address, ending in "/".
inline constexpr std::string_view hubBase = "https://huggingface.co/";

// The repository that publishes whisper.cpp's ggml speech models, and the commit every speech model
// is fetched from.
inline constexpr std::string_view speechRepository = "ggerganov/whisper.cpp";
inline constexpr std::string_view speechRevision = "5359861c739e955e79d9a303bcbc70fb988958b1";

// The translation model's repository and commit.
inline constexpr std::string_view translationRepository = "Qwen/Qwen3-4B-GGUF";
inline constexpr std::string_view translationRevision = "bc640142c66e1fdd12af0bd68f40445458f3869b";

// One downloadable model file: its name on the hub and on disk, its exact size and SHA-256 digest.
struct ModelFile {
  std::string_view filename;
  int64_t bytes;
  std::string_view sha256;
};

inline constexpr ModelFile baseModel{"ggml-base.bin", 147'951'465,
                                     "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe"};
inline constexpr ModelFile smallModel{"ggml-small-q5_1.bin", 190'085'487,
                                      "ae85e4a935d7a567bd102fe55afc16bb595bdb618e11b2fc7591bc08120411bb"};
inline constexpr ModelFile mediumModel{"ggml-medium-q5_0.bin", 539'212'467,
                                       "19fea4b380c3a618ec4723c3eef2eb785ffba0d0538cf43f8f235e7b3b34220f"};
inline constexpr ModelFile speechModel{"ggml-large-v3-turbo-q5_0.bin", 574'041'195,
                                       "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2"};
inline constexpr ModelFile largeModel{"ggml-large-v3-q5_0.bin", 1'081'140'203,
                                      "d75795ecff3f83b5faa89d1900604ad8c780abd5739fae406de19f23ecd98ad1"};
inline constexpr ModelFile translationModel{
    "Qwen3-4B-Q4_K_M.gguf", 2'497'280'256,
    "7485fe6f11af29433bc51cab58009521f205840f5b4ae3a32fa7f92e8534fdf5"};

// The official API hosts of the two known chat-completions providers.
inline constexpr std::string_view firstProviderHost = "ark.cn-beijing.volces.com";
inline constexpr std::string_view secondProviderHost = "api.deepseek.com";

}  // namespace cueloom::config
