#pragma once
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_master.h"

// The runner's results: one row per measured quantity, one sample per round and master.
class TReport {
public:
    // key names the row in the name=value line; returns the row's number.
    int AddRow(const std::string& label, const std::string& key, const std::string& unit);
    void Add(int row, TMasterKind kind, double value);
    double MedianOf(const std::string& key, TMasterKind kind) const;
    // Whether the row exists and holds a sample of that master (--only, --masters).
    bool Measured(const std::string& key, TMasterKind kind) const;
    // QUENDA's median over the other master's; 0 when that is 0.
    double Ratio(const std::string& key, TMasterKind other) const;

    // A line printed under the table: how a row was measured.
    void AddNote(const std::string& note) { FNotes.push_back(note); }
    void PrintTable(std::FILE* out) const;
    // name=value pairs of every median, spread and ratio, on one line.
    std::string Pairs() const;

private:
    struct tagRow {
        std::string Label;
        std::string Key;
        std::string Unit;
        std::array<std::vector<double>, MasterKinds> Samples;
    };
    const tagRow* Find(const std::string& key) const;

    std::vector<tagRow> FRows;
    std::vector<std::string> FNotes;
};

// One round of one master: the values of consecutive rows, from the first given.
using TRoundFn = std::function<std::vector<double>(TMasterKind kind)>;
// Runs rounds of every master, rotating their order from round to round, so that a slow
// phase of a noisy machine does not fall on one master only. masters: a bit per
// TMasterKind to run (the others are left out, for profiling one of them).
void RunRounds(TReport& report, int firstRow, int rounds, unsigned masters, const TRoundFn& round);
