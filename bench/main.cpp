// vireo-bench's entry point: Google Benchmark's own command line and console output, followed
// by each frame benchmark as a multiple of one memset of the framebuffer and of the widest plain
// stores over it (the floor), the reference-to-fast
// ratio of the menu frame, taken from the medians when the run has repetitions. Started again by
// BM_GlyphCacheBytes with another system language, it draws that benchmark's text instead.
#include "bench_support.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

/// The benchmarks that time their frames themselves (UseManualTime).
const std::set<std::string> ManualTime = {"BM_MenuIdleFrame", "BM_MenuScrollFrame"};

/// The console reporter that also keeps every benchmark's CPU time per iteration, in
/// nanoseconds: the median when there are repetitions, else the single measurement.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        benchmark::ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred) continue;
            const std::string& function = run.run_name.function_name;
            // Keyed by the function and its arguments: BM_MenuIdleFrame/5000.
            const std::string name = run.run_name.args.empty() ? function : function + "/" + run.run_name.args;
            // A benchmark that times only part of each iteration itself reports that time as real time.
            const double time = ManualTime.count(function) ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            const double ns = time / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_medians[name] = ns;
            } else if (run.run_type == Run::RT_Iteration) {
                m_singles[name] = ns;
            }
        }
    }

    /// The time of `name`, or a negative value when it did not run.
    double time(const std::string& name) const {
        if (auto it = m_medians.find(name); it != m_medians.end()) return it->second;
        if (auto it = m_singles.find(name); it != m_singles.end()) return it->second;
        return -1;
    }
    bool haveMedians() const { return !m_medians.empty(); }

private:
    std::map<std::string, double> m_medians, m_singles;
};

void printRatios(const CollectingReporter& reporter) {
    const double memset = reporter.time("BM_BufferMemset"), floor = reporter.time("BM_BufferStores");
    const char* const frames[] = {"BM_BufferStores", "BM_FillScreen", "BM_FullScreenBlend", "BM_MenuFrame",
                                  "BM_MenuFrameReference", "BM_MenuIdleFrame", "BM_TextFrame"};
    if (memset > 0) {
        // Beside memset, the floor: the framebuffer written by the widest plain stores
        // (BM_BufferStores), which glibc's memset does not always reach.
        std::printf("\n%s CPU time per frame, as a multiple of BM_BufferMemset (%.1f us)", reporter.haveMedians() ? "Median" : "Measured",
                    memset / 1000);
        if (floor > 0) std::printf(" and of the floor, BM_BufferStores (%.1f us)", floor / 1000);
        std::printf(":\n");
        for (const char* name : frames) {
            const double t = reporter.time(name);
            if (t <= 0) continue;
            std::printf("  %-24s %8.2f x memset", name, t / memset);
            if (floor > 0) std::printf(" %8.2f x floor", t / floor);
            std::printf("  (%.1f us)\n", t / 1000);
        }
    }
    const double fast = reporter.time("BM_MenuFrame"), reference = reporter.time("BM_MenuFrameReference");
    if (fast > 0 && reference > 0) std::printf("  %-24s %8.2f\n", "reference / fast menu", reference / fast);
    // The frames that must not grow with the list: a long card's over a short one's.
    for (const char* frame : {"BM_MenuIdleFrame", "BM_MenuScrollFrame"}) {
        const double small = reporter.time(std::string(frame) + "/50");
        for (const char* count : {"5000", "20000"})
            if (const double large = reporter.time(std::string(frame) + "/" + count); small > 0 && large > 0)
                std::printf("  %-24s %8.2f x the same with 50 entries\n", (std::string(frame) + "/" + count).c_str(),
                            large / small);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* language = std::getenv(vireo::bench::GlyphCacheLanguage)) vireo::bench::glyphCacheRun(language);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatios(reporter);
    return 0;
}
