// Parse and serialize of generated documents of about 1 MB and 20 MB
// (objects, arrays, strings with escapes and non-ASCII text, numbers), ours
// beside RapidJSON (DOM) and nlohmann::json on the same UTF-8 texts. Bytes per
// second are counted on the UTF-8 text for every library. The server's UTF-8
// serializer and RapidJSON's also write a 64 MB document: an answer beyond
// the buffers a thread keeps between calls.
//
// Ours keeps UTF-16 texts inside. The Utf8 rows convert the whole text from
// and to the UTF-8 bytes of the wire around the UTF-16 routines; the
// Utf8Direct rows read and write the UTF-8 bytes themselves, as the server
// does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

#include "json/encoding.h"
#include "json/json.h"

#ifdef VRK_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif
#ifdef VRK_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace {

struct Rng {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  std::uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 11);
  }
};

// A document of records until the text reaches `bytes`.
std::string Generate(std::size_t bytes) {
  static const char* words[] = {"alpha", "Gr\xC3\xBC\xC3\x9F" "e", "\xE6\x9D\xB1\xE4\xBA\xAC", "caf\xC3\xA9",
                                "\xE2\x82\xAC" "5", "tab\\tbed", "quote \\\"x\\\"", "path C:\\\\tmp\\\\f", "line\\nbreak",
                                "plain"};
  Rng rng;
  std::string out = "{\"meta\":{\"version\":3,\"generator\":\"bench\"},\"records\":[";
  for (int i = 0; out.size() < bytes; ++i) {
    if (i) out += ',';
    out += "{\"id\":" + std::to_string(i) + ",\"name\":\"";
    for (int w = 0; w < 3; ++w) (out += words[rng.Next() % 10]) += ' ';
    out += "\",\"score\":" + std::to_string(rng.Next() % 100000) + "." + std::to_string(rng.Next() % 1000) +
           "e-3,\"active\":" + (rng.Next() % 2 ? "true" : "false") + ",\"note\":null,\"tags\":[";
    int tags = rng.Next() % 5;
    for (int t = 0; t < tags; ++t) out += std::string(t ? "," : "") + "\"" + words[rng.Next() % 10] + "\"";
    out += "],\"pos\":{\"x\":" + std::to_string(static_cast<int>(rng.Next() % 2000) - 1000) +
           ",\"y\":" + std::to_string(rng.Next() % 1000) + ".25,\"label\":\"" + words[rng.Next() % 10] + "\"}}";
  }
  out += "]}";
  return out;
}

const std::string& Text(std::size_t mb) {
  static std::map<std::size_t, std::string> texts;
  auto it = texts.find(mb);
  if (it == texts.end()) it = texts.emplace(mb, Generate(mb << 20)).first;
  return it->second;
}

void Bytes(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// The node store keeps its slots between documents; one untimed round
// grows it first, as a running server's store has grown.
void WarmUp(const std::string& text) { W_JSON_FreeHandle(W_JSON_ParseString(INT_Utf8ToWstr(text))); }

void BM_Parse_Ours(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  std::u16string wide = INT_Utf8ToWstr(text);
  WarmUp(text);
  for (auto _ : state) {
    std::int32_t h = W_JSON_ParseString(wide);
    if (!h) state.SkipWithError("parse failed");
    W_JSON_FreeHandle(h);
  }
  Bytes(state, text);
}

void BM_Parse_OursUtf8(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  WarmUp(text);
  for (auto _ : state) {
    std::int32_t h = W_JSON_ParseString(INT_Utf8ToWstr(text));
    if (!h) state.SkipWithError("parse failed");
    W_JSON_FreeHandle(h);
  }
  Bytes(state, text);
}

void BM_Parse_OursUtf8Direct(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  WarmUp(text);
  for (auto _ : state) {
    std::int32_t h = W_JSON_ParseUtf8(text);
    if (!h) state.SkipWithError("parse failed");
    W_JSON_FreeHandle(h);
  }
  Bytes(state, text);
}

void BM_Serialize_Ours(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  std::int32_t h = W_JSON_ParseString(INT_Utf8ToWstr(text));
  for (auto _ : state) benchmark::DoNotOptimize(W_JSON_ToString(h, 0, 0));
  W_JSON_FreeHandle(h);
  Bytes(state, text);
}

void BM_Serialize_OursUtf8(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  std::int32_t h = W_JSON_ParseString(INT_Utf8ToWstr(text));
  for (auto _ : state) benchmark::DoNotOptimize(INT_WstrToUtf8(W_JSON_ToString(h, 0, 0)));
  W_JSON_FreeHandle(h);
  Bytes(state, text);
}

void BM_Serialize_OursUtf8Direct(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  std::int32_t h = W_JSON_ParseUtf8(text);
  for (auto _ : state) benchmark::DoNotOptimize(W_JSON_ToUtf8(h, 0, 0));
  W_JSON_FreeHandle(h);
  Bytes(state, text);
}

#ifdef VRK_HAVE_RAPIDJSON
void BM_Parse_RapidJSON(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(text.c_str(), text.size());
    if (d.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(d);
  }
  Bytes(state, text);
}

void BM_Serialize_RapidJSON(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  rapidjson::Document d;
  d.Parse(text.c_str(), text.size());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  Bytes(state, text);
}
BENCHMARK(BM_Parse_RapidJSON)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Serialize_RapidJSON)->Arg(1)->Arg(20)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

#ifdef VRK_HAVE_NLOHMANN
void BM_Parse_Nlohmann(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  Bytes(state, text);
}

void BM_Serialize_Nlohmann(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  nlohmann::json j = nlohmann::json::parse(text);
  for (auto _ : state) benchmark::DoNotOptimize(j.dump());
  Bytes(state, text);
}
BENCHMARK(BM_Parse_Nlohmann)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Serialize_Nlohmann)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

BENCHMARK(BM_Parse_Ours)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Parse_OursUtf8)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Parse_OursUtf8Direct)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Serialize_Ours)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Serialize_OursUtf8)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Serialize_OursUtf8Direct)->Arg(1)->Arg(20)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  W_JSON_Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
