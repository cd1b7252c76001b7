#include "report.h"

#include <cmath>

#include "measure.h"

int TReport::AddRow(const std::string& label, const std::string& key, const std::string& unit) {
    FRows.push_back(tagRow{label, key, unit, {}});
    return static_cast<int>(FRows.size()) - 1;
}

void TReport::Add(int row, TMasterKind kind, double value) {
    if (row >= 0 && row < static_cast<int>(FRows.size()))
        FRows[static_cast<size_t>(row)].Samples[kind].push_back(value);
}

const TReport::tagRow* TReport::Find(const std::string& key) const {
    for (const tagRow& row : FRows)
        if (row.Key == key) return &row;
    return nullptr;
}

double TReport::MedianOf(const std::string& key, TMasterKind kind) const {
    const tagRow* row = Find(key);
    return row != nullptr ? Median(row->Samples[kind]) : 0;
}

bool TReport::Measured(const std::string& key, TMasterKind kind) const {
    const tagRow* row = Find(key);
    return row != nullptr && !row->Samples[kind].empty();
}

double TReport::Ratio(const std::string& key, TMasterKind other) const {
    double base = MedianOf(key, other);
    return base != 0 ? MedianOf(key, mkQuenda) / base : 0;
}

namespace {

std::string Cell(const std::vector<double>& samples) {
    if (samples.empty()) return "-";
    char text[64];
    double median = Median(samples);
    const char* format = std::fabs(median) >= 100 ? "%.0f ±%.0f%%" : "%.3g ±%.0f%%";
    std::snprintf(text, sizeof text, format, median, SpreadPercent(samples));
    return text;
}

std::string RatioCell(double ratio) {
    if (ratio == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ratio);
    return text;
}

} // namespace

void TReport::PrintTable(std::FILE* out) const {
    std::fprintf(out, "%-28s %-9s %-16s %-16s %-16s %6s %6s\n", "workload", "unit", "quenda",
                 "libmodbus", "floor", "Q/L", "Q/F");
    for (const tagRow& row : FRows) {
        std::fprintf(out, "%-28s %-9s %-16s %-16s %-16s %6s %6s\n", row.Label.c_str(),
                     row.Unit.c_str(), Cell(row.Samples[mkQuenda]).c_str(),
                     Cell(row.Samples[mkLibmodbus]).c_str(), Cell(row.Samples[mkFloor]).c_str(),
                     RatioCell(Ratio(row.Key, mkLibmodbus)).c_str(),
                     RatioCell(Ratio(row.Key, mkFloor)).c_str());
    }
    for (const std::string& note : FNotes)
        std::fprintf(out, "note: %s\n", note.c_str());
}

std::string TReport::Pairs() const {
    std::string line;
    char text[160];
    for (const tagRow& row : FRows) {
        for (int kind = 0; kind < MasterKinds; ++kind) {
            const auto& samples = row.Samples[static_cast<size_t>(kind)];
            std::snprintf(text, sizeof text, "%s_%s=%.6g %s_%s_spread=%.1f ", row.Key.c_str(),
                          MasterName(static_cast<TMasterKind>(kind)), Median(samples),
                          row.Key.c_str(), MasterName(static_cast<TMasterKind>(kind)),
                          SpreadPercent(samples));
            line += text;
        }
        std::snprintf(text, sizeof text, "%s_q_over_l=%.3f %s_q_over_f=%.3f ", row.Key.c_str(),
                      Ratio(row.Key, mkLibmodbus), row.Key.c_str(), Ratio(row.Key, mkFloor));
        line += text;
    }
    if (!line.empty()) line.pop_back();
    return line;
}

void RunRounds(TReport& report, int firstRow, int rounds, unsigned masters, const TRoundFn& round) {
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < MasterKinds; ++k) {
            auto kind = static_cast<TMasterKind>((k + r) % MasterKinds);
            if ((masters & 1u << kind) == 0) continue;
            std::vector<double> values = round(kind);
            for (size_t i = 0; i < values.size(); ++i)
                report.Add(firstRow + static_cast<int>(i), kind, values[i]);
        }
    }
}
