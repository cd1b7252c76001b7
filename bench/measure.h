#pragma once
#include <cstdint>
#include <vector>

// Monotonic time in microseconds.
int64_t NowUs();
// CPU time (user + system) of the whole process, all threads, in microseconds.
int64_t ProcessCpuUs();
void SleepUs(int64_t us);

// Order statistics of a sample; an empty sample gives 0.
double Median(std::vector<double> values);
double Percentile(std::vector<double> values, double fraction);
// (max - min) / median in per cent: the run-to-run spread of a row.
double SpreadPercent(const std::vector<double>& values);

// A window of wall time and process CPU time.
class TCpuWindow {
public:
    TCpuWindow();
    double WallSeconds() const;
    double CpuSeconds() const;

private:
    int64_t FWall0;
    int64_t FCpu0;
};
