#include "measure.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

int64_t NowUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t ProcessCpuUs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto us = [](const timeval& t) { return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_usec; };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

void SleepUs(int64_t us) {
    timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
    return values[at];
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double SpreadPercent(const std::vector<double>& values) {
    if (values.empty()) return 0;
    auto [low, high] = std::minmax_element(values.begin(), values.end());
    double median = Median(values);
    return median != 0 ? 100.0 * (*high - *low) / median : 0;
}

TCpuWindow::TCpuWindow() : FWall0(NowUs()), FCpu0(ProcessCpuUs()) {}

double TCpuWindow::WallSeconds() const {
    return (NowUs() - FWall0) / 1e6;
}

double TCpuWindow::CpuSeconds() const {
    return (ProcessCpuUs() - FCpu0) / 1e6;
}
