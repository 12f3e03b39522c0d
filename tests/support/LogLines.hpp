#pragma once

#include <regex>
#include <sstream>
#include <string>

namespace kelvane::test {

// The time stamp a program puts before each of its log lines.
inline const std::regex& logTimestampPattern() {
    static const std::regex pattern(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d )");
    return pattern;
}

// `log` with the time stamp taken off the start of every line that has one;
// lines without one (a library's own output) stay as they are.
inline std::string untimed(const std::string& log) {
    std::istringstream lines(log);
    std::string out;
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_search(line, match, logTimestampPattern(), std::regex_constants::match_continuous))
            line.erase(0, static_cast<std::size_t>(match.length(0)));
        out += line;
        if (!lines.eof()) out += '\n';
    }
    return out;
}

// Whether every line of `log` starts with a time stamp.
inline bool everyLineTimed(const std::string& log) {
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        if (!std::regex_search(line, logTimestampPattern(), std::regex_constants::match_continuous)) return false;
    return true;
}

}  // namespace kelvane::test
