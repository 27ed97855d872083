// What a benchmark says beside its figures, in the same words in every
// driver: that its sides' outputs differ and where they part, that a side
// lost what it was sent, and whether a figure reaches the benchmark's goal.
// A wrong result ends the run with status 1; a figure below its goal is
// printed as such and leaves the status alone, since a slow or loaded
// machine makes no result wrong.
//
//   CBenchVerdict verdict;
//   size_t at = FirstDifference(mine, theirs);
//   if (at != kNoDifference)
//       verdict.Wrong("output: the two streams part at byte %zu", at);
//   verdict.AtLeast("ratio (peer seconds / ours)", ratio, 1.50);
//   return verdict.Status();
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

const size_t kNoDifference = static_cast<size_t>(-1);

// The offset of the first byte where two outputs differ, or where the
// shorter one ends; kNoDifference when they are the same.
inline size_t FirstDifference(const void* a, size_t aLength, const void* b, size_t bLength)
{
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    const size_t common = std::min(aLength, bLength);
    const size_t at = static_cast<size_t>(std::mismatch(x, x + common, y).first - x);
    if (at < common || aLength != bLength)
        return at;
    return kNoDifference;
}

template <class Bytes>
size_t FirstDifference(const Bytes& a, const Bytes& b)
{
    return FirstDifference(a.data(), a.size() * sizeof(a[0]), b.data(), b.size() * sizeof(b[0]));
}

class CBenchVerdict
{
public:
    // A result that is wrong: printed on its own line, and the run ends
    // with status 1.
    void Wrong(const char* format, ...)
#ifdef __MINGW_PRINTF_FORMAT
        __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)))
#endif
    {
        va_list arguments;
        va_start(arguments, format);
        printf("WRONG: ");
        vprintf(format, arguments);
        printf("\n");
        va_end(arguments);
        m_wrong = true;
    }

    // "what: value, goal at least goal" (higher is better); "below goal"
    // when it falls short. True when the goal is reached.
    bool AtLeast(const char* what, double value, double goal, const char* unit = "x", int decimals = 2)
    {
        return Goal(what, value, goal, value >= goal, "at least", unit, decimals);
    }

    // The same where lower is better (a time, an added latency).
    bool AtMost(const char* what, double value, double goal, const char* unit, int decimals = 1)
    {
        return Goal(what, value, goal, value <= goal, "at most", unit, decimals);
    }

    bool IsWrong() const { return m_wrong; }
    int Status() const { return m_wrong ? 1 : 0; }

private:
    static bool Goal(const char* what, double value, double goal, bool reached, const char* bound, const char* unit,
                     int decimals)
    {
        printf("goal: %s %.*f%s, goal %s %.*f%s%s\n", what, decimals, value, unit, bound, decimals, goal, unit,
               reached ? "" : ": below goal");
        return reached;
    }

    bool m_wrong = false;
};
