// The Advanced Output reader on large generated files shaped like the host's own (screens, slices
// with their three Params blocks, input and output rectangles, polygon contours, and the numeric
// helpers the host writes under every ranged parameter), reported in MB/s. The file sizes grow by
// 4x per step; the complexity fit over bytes shows that the pass is linear in the file size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "slices/advanced_output.h"

namespace {

// Builds a synthetic Advanced Output document in memory and times fx::parseAdvancedOutput on it,
// then times the same call on a file read from the fixtures directory. Text flows upward:
// parameter and vertex fragments are joined into layers, and layers into screens inside one XML
// document. Both benchmarks finish preparing their text before the timing loop starts, so string
// building and disk reads stay out of the measured time. Each reuses one SliceSet across its
// iterations.
std::string rangeParam(const char* name) {
    return std::string("<ParamRange name=\"") + name + "\" T=\"DOUBLE\" default=\"0\" value=\"0\">"
           "<PhaseSourceStatic name=\"PhaseSourceStatic\" phase=\"0.5\"/><BehaviourDouble name=\"BehaviourDouble\"/>"
           "<ValueRange name=\"defaultRange\" min=\"-1\" max=\"1\"/><ValueRange name=\"minMax\" min=\"-1\" max=\"1\"/>"
           "<ValueRange name=\"startStop\" min=\"-1\" max=\"1\"/></ParamRange>\n";
}

// Seventeen significant digits let a double survive the trip through text unchanged. A number
// printed this way takes at most 24 characters, so two of them plus the markup fit well inside the
// buffer.
std::string vertex(double x, double y) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "<v x=\"%.17g\" y=\"%.17g\"/>\n", x, y);
    return buf;
}

std::string layer(int i) {
    // Layers 0, 3, 6 and so on become polygons, so about a third of the file also carries a
    // contour.
    const bool polygon = i % 3 == 0;
    // Columns repeat every 64 layers. The last starts just past 1874.25, and its 28 wide rectangle
    // ends near 1902.25, inside the 1920 composition width.
    const double x = (i % 64) * 29.75 + 0.000244140625;
    // Integer division picks the row before scaling: layer 130 lands in row 2, at y = 33.75. Row
    // 63 ends at 1079.125, still under 1080, and positions start over at layer 4096.
    const double y = (i / 64 % 64) * 16.875;
    std::string s = polygon ? "<Polygon uniqueId=\"1670085951745\" IsVirgin=\"0\">\n" : "<Slice uniqueId=\"1670085950039\">\n";
    s += "<Params name=\"Common\"><Param name=\"Name\" T=\"STRING\" default=\"Layer\" value=\"Layer " + std::to_string(i) +
         "\"/><Param name=\"Enabled\" T=\"BOOL\" default=\"1\" value=\"1\"/></Params>\n";
    s += "<Params name=\"Input\"><ParamChoice name=\"Input Source\" T=\"INT32\" default=\"0\" value=\"0\"/></Params>\n";
    s += "<Params name=\"Output\">" + rangeParam("Brightness") + rangeParam("Contrast") + rangeParam("Red") + "</Params>\n";
    s += "<InputRect orientation=\"0\">" + vertex(x, y) + vertex(x + 28, y) + vertex(x + 28, y + 16) + vertex(x, y + 16) + "</InputRect>\n";
    s += "<OutputRect orientation=\"0\">" + vertex(x, y) + vertex(x + 28, y) + vertex(x + 28, y + 16) + vertex(x, y + 16) + "</OutputRect>\n";
    if (polygon) {
        s += "<InputContour closed=\"1\"><points>";
        // Odd points are pulled halfway towards the centre line x + 14, giving a zigzag: k = 0 to
        // 3 land at x - 4, x + 11, x + 20 and x + 23. The loop count must match the number of L
        // letters in the segments string below.
        for (int k = 0; k < 12; ++k) s += vertex(x + 14 + 12 * ((k & 1) ? 0.5 : 1.0) * (k % 4 - 1.5), y + k);
        s += "</points><segments>LLLLLLLLLLLL</segments></InputContour>\n</Polygon>\n";
    } else {
        s += "</Slice>\n";
    }
    return s;
}

std::string generatedFile(int layers) {
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"bench\">\n<ScreenSetup name=\"ScreenSetup\">\n"
                    "<CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/>\n<screens>\n";
    constexpr int kLayersPerScreen = 256;
    for (int i = 0; i < layers; ++i) {
        if (i % kLayersPerScreen == 0) {
            // Closes the previous screen, so layer 0 skips it. The last screen is closed after the
            // loop, which relies on at least one layer having opened it.
            if (i) s += "</layers></Screen>\n";
            s += "<Screen name=\"Screen\" uniqueId=\"1666869875352\"><Params name=\"Params\"><Param name=\"Name\" T=\"STRING\" "
                 "default=\"\" value=\"Screen\"/></Params><layers>\n";
        }
        s += layer(i);
    }
    s += "</layers></Screen>\n</screens>\n</ScreenSetup>\n</XmlState>\n";
    return s;
}

void BM_ReadGenerated(benchmark::State& state) {
    const std::string text = generatedFile(static_cast<int>(state.range(0)));
    fx::SliceSet set;
    for (auto _ : state) {
        const bool ok = fx::parseAdvancedOutput(text, set);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(set.slices.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    // The complexity fit takes bytes as N, not the layer count passed as the argument.
    state.SetComplexityN(static_cast<int64_t>(text.size()));
    state.counters["fileMB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["slices"] = static_cast<double>(set.slices.size());
}
// From about 0.1 MB to about 27 MB; beyond 4096 layers the slices are dropped but still scanned.
BENCHMARK(BM_ReadGenerated)->RangeMultiplier(4)->Range(64, 16384)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_ReadRealFile(benchmark::State& state) {
    std::ifstream f(std::string(BEADRUN_FIXTURES_DIR) + "/advanced-output/arena7_13_4screens_polygons_disabled.xml", std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    // A file that fails to open leaves the text empty too, so a missing fixture is reported as
    // skipped instead of timing a parse of nothing.
    if (text.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    fx::SliceSet set;
    for (auto _ : state) {
        const bool ok = fx::parseAdvancedOutput(text, set);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadRealFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
