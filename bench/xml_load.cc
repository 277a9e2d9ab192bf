// Loading a generated 2 MB item response: a 1.5 MB description with 200 entity-encoded picture
// tags, 300 SKUs and 20 CDATA sections. The same text loaded with pugixml is the yardstick.
#include <benchmark/benchmark.h>

#include <string>

#include "doc/xml_document.h"
#include "text/gbk.h"

#ifdef KESTRUNE_BENCH_PUGIXML
#include <pugixml.hpp>
#endif

namespace kestrune {
namespace {

// scale 1 is the 2 MB response; scale k has k times as much of everything.
std::string MakeItemResponse(int scale = 1) {
  const std::size_t targetBytes = static_cast<std::size_t>(scale) * 2 * 1024 * 1024;
  const std::string& words = GBK("纯手工陶瓷马克杯，釉下彩，耐高温，可进微波炉。");
  std::string out = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<item_get_response><item>";
  out += "<num_iid>1234567890</num_iid><title>" + GBK("青花陶瓷马克杯 大容量") + "</title>";
  out += "<price>39.00</price><num>120</num><cid>50016348</cid><nick>shop</nick>";

  // Description: entity-encoded HTML, as the platform sends it.
  std::string desc;
  const std::size_t descBytes = static_cast<std::size_t>(scale) * 1536 * 1024;
  const int pictures = 200 * scale;
  const std::size_t chunk = descBytes / pictures;
  for (int i = 0; i < pictures; ++i) {
    std::string part = "&lt;p&gt;";
    while (part.size() + words.size() < chunk - 120) part += words;
    part += "&lt;/p&gt;&lt;img src=&quot;http://img.example.com/bao/uploaded/i" +
            std::to_string(i) + "/T1abc_" + std::to_string(i * 7919) +
            ".jpg&quot; align=&quot;absmiddle&quot;&gt;";
    desc += part;
  }
  out += "<desc>" + desc + "</desc>";

  out += "<skus>";
  for (int i = 0; i < 300 * scale; ++i) {
    std::string n = std::to_string(i);
    out += "<sku><sku_id>" + std::to_string(4000000 + i) + "</sku_id><price>" +
           std::to_string(30 + i % 20) + ".00</price><quantity>" + std::to_string(i % 50) +
           "</quantity><properties>1627207:" + n + ";20509:" + std::to_string(28314 + i % 7) +
           "</properties><properties_name>1627207:" + n + ":" + GBK("颜色分类") + ":" +
           GBK("青花") + n + "</properties_name><outer_id></outer_id></sku>";
  }
  out += "</skus>";

  // Twenty CDATA sections holding markup.
  for (int i = 0; i < 20 * scale; ++i) {
    std::string body;
    while (body.size() < 8 * 1024)
      body += "<div class=\"box\" data-x='1'>" + words + " &amp; <b>" + std::to_string(i) +
              "</b> a > b</div>";
    out += "<wap_desc_" + std::to_string(i) + "><![CDATA[" + body + "]]></wap_desc_" +
           std::to_string(i) + ">";
  }

  // Picture list up to the target size.
  out += "<item_imgs>";
  for (int i = 0; out.size() < targetBytes - 64; ++i) {
    out += "<item_img><id>" + std::to_string(i) +
           "</id><url>http://img.example.com/bao/uploaded/i1/T1x" + std::to_string(i) +
           ".jpg</url><position>" + std::to_string(i % 5) + "</position></item_img>";
  }
  out += "</item_imgs></item></item_get_response>\r\n";
  return out;
}

const std::string& Response() {
  static const std::string text = MakeItemResponse();
  return text;
}

void BM_XmlDocumentLoad(benchmark::State& state) {
  const std::string& text = Response();
  XmlDocument doc;
  for (auto _ : state) {
    bool ok = doc.LoadText(text);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
  state.counters["nodes"] = doc.Tree().NodeCount();
}
BENCHMARK(BM_XmlDocumentLoad)->Unit(benchmark::kMillisecond);

// Loading must stay linear: four and eight times the response keep the same throughput.
void BM_XmlDocumentLoadScaled(benchmark::State& state) {
  const std::string text = MakeItemResponse(static_cast<int>(state.range(0)));
  XmlDocument doc;
  for (auto _ : state) benchmark::DoNotOptimize(doc.LoadText(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_XmlDocumentLoadScaled)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_XmlDocumentQueries(benchmark::State& state) {
  XmlDocument doc;
  doc.LoadText(Response());
  for (auto _ : state) {
    benchmark::DoNotOptimize(doc.GetText("item_get_response/item/title"));
    benchmark::DoNotOptimize(doc.GetText("item_get_response/item/skus/@300/price"));
    benchmark::DoNotOptimize(doc.ChildCount("item_get_response/item/skus"));
  }
}
BENCHMARK(BM_XmlDocumentQueries);

#ifdef KESTRUNE_BENCH_PUGIXML
void BM_PugixmlLoad(benchmark::State& state) {
  const std::string& text = Response();
  pugi::xml_document doc;
  for (auto _ : state) {
    pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
    benchmark::DoNotOptimize(result);
    if (!result) state.SkipWithError("pugixml load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_PugixmlLoad)->Unit(benchmark::kMillisecond);

void BM_PugixmlLoadScaled(benchmark::State& state) {
  const std::string text = MakeItemResponse(static_cast<int>(state.range(0)));
  pugi::xml_document doc;
  for (auto _ : state) benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_PugixmlLoadScaled)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
}  // namespace kestrune

BENCHMARK_MAIN();
