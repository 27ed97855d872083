// The median of a benchmark's rounds and their spread (lowest and highest),
// for the drivers that repeat their sides in turns, and the confidence
// interval of a mean.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// The median of values; 0 when there are none.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double Lowest(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

inline double Highest(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The mean of values and its two-sided 95% confidence interval from
// Student's t with values - 1 degrees of freedom; an interval needs two
// values at least (valid false otherwise).
struct MeanInterval
{
    double mean = 0, low = 0, high = 0;
    int count = 0;
    bool valid = false;
};

inline MeanInterval Mean95(const std::vector<double>& values)
{
    // t(0.975) for 1 to 30 degrees of freedom; beyond, the normal 1.96 is
    // close enough.
    static const double kT975[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                                   2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                                   2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
    MeanInterval result;
    result.count = static_cast<int>(values.size());
    if (values.empty())
        return result;
    double sum = 0;
    for (double v : values)
        sum += v;
    result.mean = result.low = result.high = sum / double(values.size());
    if (values.size() < 2)
        return result;
    double squares = 0;
    for (double v : values)
        squares += (v - result.mean) * (v - result.mean);
    const size_t freedom = values.size() - 1;
    const double t = freedom <= 30 ? kT975[freedom - 1] : 1.96;
    const double half = t * std::sqrt(squares / double(freedom) / double(values.size()));
    result.low = result.mean - half;
    result.high = result.mean + half;
    result.valid = true;
    return result;
}
