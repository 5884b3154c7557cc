#pragma once

// The figures of the automatic alignment and of the mixing anaglyphs, kept apart from the others.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The wall-clock time work takes.
inline double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct TimedFigure {
    std::string name;
    double goal = 0;
    std::vector<double> op, base; // seconds per round
    bool failed = false;
    std::string note; // what the run measured besides time
};

// divisor divides every picture size (1 for the real figures); runs rounds per figure; only the
// figures whose name wanted accepts are measured. A figure that could not be measured has no rounds.
std::vector<TimedFigure> AlignFigures(
    int divisor, int runs, const std::function<bool(const std::string&)>& wanted);

// The body of the child process that measures the one-core Dubois figure (vizpair_bench
// --dubois-one-core-child DIVISOR RUNS): prints its rounds on the standard output; 0 when it could.
int DuboisOneCoreChild(int divisor, int runs);
