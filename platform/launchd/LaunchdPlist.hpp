#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::launchd {

// A value of the property-list subset the stand-in reads: strings, booleans,
// arrays and dictionaries. A dictionary's keys[i] names items[i], in
// document order.
struct PlistValue {
    enum class Kind { string, boolean, array, dict };
    Kind kind = Kind::string;
    std::string text;
    bool flag = false;
    std::vector<std::string> keys;
    std::vector<PlistValue> items;
};

// What launchd takes from a job's property list.
struct LaunchdJob {
    std::string label;
    std::vector<std::string> programArguments;
    bool runAtLoad = false;
    bool keepAlive = false;
    std::string standardErrorPath;  // empty: standard error goes nowhere
};

class PlistError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads an XML property list 1.0 made only of dict, key, string, array, true
// and false elements. Anything else (other elements, attributes, comments,
// CDATA, unknown entities, trailing content) is refused with PlistError.
PlistValue parsePlist(std::string_view xml);

// The job a property list describes. Only the keys Label, ProgramArguments,
// RunAtLoad, KeepAlive and StandardErrorPath are understood; any other key,
// a duplicate, a wrong value type, a missing Label or ProgramArguments, a
// label that is not a plain name or a program path that is not absolute is
// refused with PlistError.
LaunchdJob jobFromPlist(const PlistValue& root);
LaunchdJob parseJob(std::string_view xml);

// A label is letters, digits, '.', '-' and '_', not starting with '.'.
bool isValidLabel(std::string_view label);

}  // namespace kelvane::launchd
