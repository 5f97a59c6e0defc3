// Reading and writing the three public JSON documents (canada: numbers, citm_catalog: objects,
// twitter: text) with the app's JSON library and, side by side, with RapidJSON and nlohmann/json.
// Throughput is counted in bytes of the original document per second for every case, so reads
// and writes of one file compare directly. A table in MB/s follows the usual output.
//
//   build/release/bench/json_bench [--data-dir DIR] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Libs/Json/JsonParser.h"
#include "Libs/Json/JsonWriter.h"
#include "foundation/Data.h"

namespace {

// Order sets both the registration order and the table's rows; each name must exist in the data
// folder or nothing is measured.
const char* const kFiles[] = {"canada.json", "citm_catalog.json", "twitter.json"};
// Index 0, 1, 2 lines up with kReads, kWrites and the rates columns in the table.
const char* const kLibraries[] = {"quorvane", "rapidjson", "nlohmann"};

// text feeds RapidJSON and nlohmann, data feeds the app's parser; both come from the same bytes,
// so every library reads identical input.
struct Document {
    std::string name;
    std::string text;
    ns::Data data;
};

std::vector<Document>& documents()
{
    // Registered benchmarks keep pointers into this vector, so it must not grow after main
    // registers them, or a reallocation would leave those pointers dangling.
    static std::vector<Document> loaded;
    return loaded;
}

bool load(const std::filesystem::path& folder)
{
    for (const char* file : kFiles) {
        std::ifstream stream(folder / file, std::ios::binary);
        // Stops at the first missing file; earlier files stay loaded, but main then measures
        // nothing.
        if (!stream)
            return false;
        std::ostringstream contents;
        // Copies the whole stream unchanged, opened in binary mode.
        contents << stream.rdbuf();
        Document document{file, contents.str(), {}};
        document.data = ns::Data::fromString(document.text);
        documents().push_back(std::move(document));
    }
    return true;
}

void countBytes(benchmark::State& state, const Document& document)
{
    // Bytes are iterations times the original document size, for writes as well, e.g. 100
    // iterations of a 2,000,000-byte file report 2e8 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(document.text.size()));
}

// MARK: Reading

void readQuorvane(benchmark::State& state, const Document* document)
{
    for (auto _ : state) {
        // A new parser each iteration, so no parse state carries over; an absent value means
        // failure and the parser's error text is reported.
        JsonParser parser;
        ns::Value value = parser.objectWithData(document->data);
        if (value.isAbsent())
            state.SkipWithError(parser.error().c_str());
        benchmark::DoNotOptimize(value);
    }
    countBytes(state, *document);
}

void readRapidJson(benchmark::State& state, const Document* document)
{
    for (auto _ : state) {
        rapidjson::Document dom;
        dom.Parse(document->text.c_str(), document->text.size());
        if (dom.HasParseError())
            state.SkipWithError("rapidjson parse error");
        benchmark::DoNotOptimize(dom);
    }
    countBytes(state, *document);
}

void readNlohmann(benchmark::State& state, const Document* document)
{
    for (auto _ : state) {
        nlohmann::json dom = nlohmann::json::parse(document->text);
        benchmark::DoNotOptimize(dom);
    }
    countBytes(state, *document);
}

// MARK: Writing (each library writes its own tree of the document)

void writeQuorvane(benchmark::State& state, const Document* document)
{
    // The tree is built once, outside the loop, so only serialisation is timed.
    JsonParser parser;
    ns::Value value = parser.objectWithData(document->data);
    JsonWriter writer;
    for (auto _ : state) {
        std::optional<std::string> text = writer.stringWithObject(value);
        if (!text)
            state.SkipWithError(writer.error().c_str());
        benchmark::DoNotOptimize(text);
    }
    countBytes(state, *document);
}

void writeRapidJson(benchmark::State& state, const Document* document)
{
    rapidjson::Document dom;
    dom.Parse(document->text.c_str(), document->text.size());
    for (auto _ : state) {
        // A fresh buffer each iteration makes the buffer's growth part of the measured cost.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        dom.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    countBytes(state, *document);
}

void writeNlohmann(benchmark::State& state, const Document* document)
{
    nlohmann::json dom = nlohmann::json::parse(document->text);
    for (auto _ : state) {
        std::string text = dom.dump();
        benchmark::DoNotOptimize(text);
    }
    countBytes(state, *document);
}

// The usual console output, then one table: MB/s (10^6 bytes) by file, operation and library.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With --benchmark_repetitions the median stands for the case; otherwise the run.
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median))
                continue;
            auto found = run.counters.find("bytes_per_second");
            if (found == run.counters.end())
                continue;
            const std::string name = run.run_name.function_name;
            // Once a case has a median, its later plain runs are ignored and the median's rate
            // replaces any earlier plain one.
            if (median)
                m_medians.insert(name);
            else if (m_medians.count(name))
                continue;
            // bytes_per_second divided by 10^6 gives MB/s, e.g. 2.5e8 becomes 250.
            m_rates[name] = found->second.value / 1e6;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-18s %-6s %10s %10s %10s  %s\n", "file", "op", "quorvane", "rapidjson",
                    "nlohmann", "quorvane vs (2x nlohmann, 0.5x rapidjson)");
        for (const char* file : kFiles) {
            for (const char* operation : {"read", "write"}) {
                double rates[3] = {};
                for (int library = 0; library < 3; ++library) {
                    // Rebuilds the name exactly as main registers it, e.g.
                    // "read/rapidjson/twitter.json"; a mismatch yields 0.
                    rates[library] =
                        rate(std::string(operation) + "/" + kLibraries[library] + "/" + file);
                }
                bool measured = rates[0] > 0 && rates[1] > 0 && rates[2] > 0;
                // Met only when all three rates exist and quorvane is at least twice nlohmann and
                // at least half RapidJSON: 300, 500, 120 passes, since 300 >= 240 and 300 >= 250.
                bool met = measured && rates[0] >= 2 * rates[2] && rates[0] >= 0.5 * rates[1];
                // A missing rate prints as 0.0 and makes the matching ratio 0.
                std::printf("%-18s %-6s %10.1f %10.1f %10.1f  %.2fx nlohmann, %.2fx rapidjson %s\n",
                            file, operation, rates[0], rates[1], rates[2],
                            rates[2] > 0 ? rates[0] / rates[2] : 0.0,
                            rates[1] > 0 ? rates[0] / rates[1] : 0.0, met ? "(aim met)" : "");
            }
        }
    }

private:
    double rate(const std::string& name) const
    {
        auto found = m_rates.find(name);
        // Returns 0.0 for a case never recorded, whether filtered, errored or absent.
        return found == m_rates.end() ? 0.0 : found->second;
    }

    std::map<std::string, double> m_rates;
    std::set<std::string> m_medians;
};

} // namespace

int main(int argc, char** argv)
{
    // The build-time default folder, replaced by a --data-dir argument.
    std::filesystem::path folder = QUORVANE_JSON_DATA_DIR;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        // --data-dir and its value are removed before Initialize so the library does not reject
        // them; a trailing --data-dir with no value is passed on and reported as unrecognised.
        if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc)
            folder = argv[++i];
        else
            arguments.push_back(argv[i]);
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;

    // A missing folder exits with 0, so a run without the data is not a failure.
    if (folder.empty() || !load(folder)) {
        std::printf("json_bench: the documents are not in '%s' (pass --data-dir); nothing to "
                    "measure\n",
                    folder.string().c_str());
        return 0;
    }

    using Function = void (*)(benchmark::State&, const Document*);
    const Function kReads[] = {readQuorvane, readRapidJson, readNlohmann};
    const Function kWrites[] = {writeQuorvane, writeRapidJson, writeNlohmann};
    for (const Document& document : documents()) {
        for (int library = 0; library < 3; ++library) {
            // &document points into documents(), which stays unchanged after this loop.
            benchmark::RegisterBenchmark(
                ("read/" + std::string(kLibraries[library]) + "/" + document.name).c_str(),
                kReads[library], &document)
                ->Unit(benchmark::kMillisecond);
        }
        for (int library = 0; library < 3; ++library) {
            benchmark::RegisterBenchmark(
                ("write/" + std::string(kLibraries[library]) + "/" + document.name).c_str(),
                kWrites[library], &document)
                ->Unit(benchmark::kMillisecond);
        }
    }
    // Passing this reporter gives the usual console output followed by the MB/s table.
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
