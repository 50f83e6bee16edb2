/*
 * fw_bench's main: Google Benchmark's, with a reporter that keeps every
 * repetition's time per item and, after the last benchmark, prints the
 * ratios declared with BENCH_RATIO as quotients of medians (bench_util.h).
 * It starts the benchmarks once the stand-in's running counter has left its
 * calibration.
 * The display follows --benchmark_format (console or json); the table
 * goes to the same stream.
 * A benchmark that reported an error (SkipWithError: its check of the
 * path it names failed, or its rig did not come up) fails the run: after
 * the table each one is named on a line of its own on the error stream,
 * and the exit status is 1.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "kora/kora.h"

namespace {

std::string key_of(const benchmark::BenchmarkReporter::Run &r)
{
    std::string k = r.run_name.function_name;
    if (!r.run_name.args.empty())
        k += "/" + r.run_name.args;
    return k;
}

/* Seconds per byte, per item or per iteration: whichever the run counts. */
double cost_of(const benchmark::BenchmarkReporter::Run &r)
{
    for (const char *c : {"bytes_per_second", "items_per_second"}) {
        auto it = r.counters.find(c);
        if (it != r.counters.end() && it->second.value > 0)
            return 1.0 / it->second.value;
    }
    if (r.iterations == 0)
        return 0;
    return r.real_accumulated_time / (double)r.iterations;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class ratio_reporter : public benchmark::BenchmarkReporter {
public:
    explicit ratio_reporter(std::unique_ptr<benchmark::BenchmarkReporter> inner) : inner_(std::move(inner)) {}

    bool ReportContext(const Context &context) override
    {
        inner_->SetOutputStream(&GetOutputStream());
        inner_->SetErrorStream(&GetErrorStream());
        return inner_->ReportContext(context);
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred) {
                /* Once per benchmark, whatever its repetitions. */
                const std::string e = key_of(r) + ": " + r.error_message;
                if (std::find(errors_.begin(), errors_.end(), e) == errors_.end())
                    errors_.push_back(e);
                continue;
            }
            if (r.run_type == Run::RT_Iteration)
                costs_[key_of(r)].push_back(cost_of(r));
            else if (r.aggregate_name == "median")
                medians_[key_of(r)] = cost_of(r); /* the repetitions were not reported */
        }
        inner_->ReportRuns(runs);
    }

    void Finalize() override
    {
        inner_->Finalize();
        std::ostream &out = GetOutputStream();
        bool head = false;
        for (const bench::ratio_decl &d : bench::ratios()) {
            size_t na = 0, nb = 0;
            double ma = median_of(d.name, &na), mb = median_of(d.alt, &nb);
            if (ma <= 0 || mb <= 0)
                continue;
            if (!head) {
                out << "\nRatios of medians (the alternative's time per item over the benchmark's):\n";
                head = true;
            }
            char line[256];
            if (na != 0 && nb != 0)
                snprintf(line,
                         sizeof line,
                         "%-40s %-16s %8.3g   (against %s; %zu and %zu runs)\n",
                         d.name.c_str(),
                         d.label.c_str(),
                         mb / ma,
                         d.alt.c_str(),
                         na,
                         nb);
            else
                snprintf(line,
                         sizeof line,
                         "%-40s %-16s %8.3g   (against %s)\n",
                         d.name.c_str(),
                         d.label.c_str(),
                         mb / ma,
                         d.alt.c_str());
            out << line;
        }
        if (!errors_.empty()) {
            std::ostream &err = GetErrorStream();
            err << "\n" << errors_.size() << " benchmark(s) reported an error:\n";
            for (const std::string &e : errors_)
                err << "error: " << e << "\n";
        }
    }

    /* The benchmarks that reported an error, with the error. */
    const std::vector<std::string> &errors() const { return errors_; }

private:
    /* The median over the repetitions seen, else the median aggregate; 0
     * when the benchmark did not run.  *runs gets the repetitions. */
    double median_of(const std::string &key, size_t *runs) const
    {
        auto it = costs_.find(key);
        if (it != costs_.end() && !it->second.empty()) {
            *runs = it->second.size();
            return median(it->second);
        }
        auto m = medians_.find(key);
        *runs = 0;
        return m != medians_.end() ? m->second : 0;
    }

    std::unique_ptr<benchmark::BenchmarkReporter> inner_;
    std::map<std::string, std::vector<double>> costs_;
    std::map<std::string, double> medians_;
    std::vector<std::string> errors_;
};

std::unique_ptr<benchmark::BenchmarkReporter> display_for(int argc, char **argv)
{
    std::string fmt = "console";
    for (int i = 1; i < argc; i++) {
        const char *p = "--benchmark_format=";
        if (strncmp(argv[i], p, strlen(p)) == 0)
            fmt = argv[i] + strlen(p);
    }
    if (fmt == "json")
        return std::make_unique<benchmark::JSONReporter>();
    return std::make_unique<benchmark::ConsoleReporter>();
}

}  // namespace

int main(int argc, char **argv)
{
    auto inner = display_for(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    /* The running counter is read through the time-stamp counter once it
     * is calibrated, half a second after the first read: wait for that, so
     * that every benchmark meets the counter as a long-running image does. */
    usleep(600 * 1000);
    (void)kora_timer_get_ticks();
    ratio_reporter reporter(std::move(inner));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.errors().empty() ? 0 : 1;
}
