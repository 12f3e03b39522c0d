/*
 * Turns the kelvane-cli argument list into a CliCommand without side effects. parseCliArguments
 * picks the kind from the first argument, and no argument means status. set is handed to parseSet,
 * whose argument count chooses between all fans and one fan. Its speed and index go through
 * parseCliSpeed and parseCliInteger, which share splitSign and std::from_chars and accept a text
 * only when it is consumed whole. A bad set yields a usage command with exit status 1 and a
 * refusal that names each rejected argument; an unknown command yields usage with status 0.
 */
#include "cli/CliCommand.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>

#include "common/PrintableText.hpp"

namespace kelvane {

namespace {

// Splits off one leading sign. from_chars takes neither '+' nor a second
// sign, so the rest must start with neither.
bool splitSign(std::string_view& text, bool& negative) {
    // Returns false on an empty text, a lone sign or a doubled sign: "-12" leaves "12" with
    // negative set, while "+" and "+-1" fail.
    negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    return !text.empty() && text.front() != '+' && text.front() != '-';
}

bool isHexDigitOrPoint(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.';
}

CliCommand usage(int exitStatus, std::string refusal = {}) {
    CliCommand command;
    command.kind = CliCommand::Kind::usage;
    command.usageExitStatus = exitStatus;
    command.refusal = std::move(refusal);
    return command;
}

// An argument as typed, but never a control character to the terminal.
std::string quoted(const std::string& text) { return "\"" + printableLine(text) + "\""; }

std::string refusedSpeed(const std::string& text) {
    return quoted(text) + " is not a speed: a speed is a number of RPM from 0 to " +
           std::to_string(static_cast<long>(kCliMaxRPM)) + ".";
}

std::string refusedIndex(const std::string& text) {
    return quoted(text) + " is not a fan index: an index is a whole number.";
}

CliCommand parseSet(const std::vector<std::string>& args) {
    // args[0] is "set" itself, so two entries mean one speed for all fans.
    if (args.size() == 2) {
        const auto rpm = parseCliSpeed(args[1]);
        if (!rpm) return usage(1, refusedSpeed(args[1]));
        CliCommand command;
        command.kind = CliCommand::Kind::setAllFans;
        command.rpm = *rpm;
        return command;
    }
    if (args.size() == 3) {
        const auto index = parseCliInteger(args[1]);
        const auto rpm = parseCliSpeed(args[2]);
        if (!index || !rpm) {
            std::string refusal = index ? "" : refusedIndex(args[1]);
            // Both refusals are joined with a space, so "set x y" reports the index first, then
            // the speed.
            if (!rpm) refusal += (refusal.empty() ? "" : " ") + refusedSpeed(args[2]);
            return usage(1, std::move(refusal));
        }
        CliCommand command;
        command.kind = CliCommand::Kind::setFan;
        command.fanIndex = *index;
        command.rpm = *rpm;
        return command;
    }
    // The count leaves out "set": "set 1 2 3" reports 3 arguments given, and a bare "set" reports
    // 0.
    return usage(1, "set takes a speed, or a fan index and a speed: " + std::to_string(args.size() - 1) +
                        " arguments given.");
}

}  // namespace

std::optional<double> parseCliDouble(std::string_view text) {
    bool negative = false;
    if (!splitSign(text, negative)) return std::nullopt;
    auto format = std::chars_format::general;
    // Needs more than "0x": "0x" alone falls through to the general format, which stops at 'x' and
    // fails the whole-text check below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        // from_chars would also take a sign, "inf" or "nan" here.
        if (!isHexDigitOrPoint(text.front())) return std::nullopt;
        // The prefix is already removed, as the hex format of from_chars expects.
        format = std::chars_format::hex;
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value, format);
    if (ec != std::errc() || stop != end) return std::nullopt;
    // The sign is applied after parsing, so "-0x10" gives -16.
    return negative ? -value : value;
}

std::optional<double> parseCliSpeed(std::string_view text) {
    const auto value = parseCliDouble(text);
    // Written so that NaN fails too.
    if (!value || !(*value >= 0 && *value <= kCliMaxRPM)) return std::nullopt;
    return *value;
}

std::optional<std::int64_t> parseCliInteger(std::string_view text) {
    bool negative = false;
    std::string_view digits = text;
    if (!splitSign(digits, negative)) return std::nullopt;
    // Parse with the '-' kept, so the most negative value still fits.
    const std::string_view number = negative ? text.substr(text.size() - digits.size() - 1) : digits;
    std::int64_t value = 0;
    const char* end = number.data() + number.size();
    const auto [stop, ec] = std::from_chars(number.data(), end, value, 10);
    if (ec != std::errc() || stop != end) return std::nullopt;
    return value;
}

CliCommand parseCliArguments(const std::vector<std::string>& args) {
    const std::string cmd = args.empty() ? "status" : args.front();
    CliCommand command;
    if (cmd == "status") {
        command.kind = CliCommand::Kind::status;
    } else if (cmd == "sensors") {
        command.kind = CliCommand::Kind::sensors;
    } else if (cmd == "ping") {
        command.kind = CliCommand::Kind::ping;
    } else if (cmd == "set") {
        command = parseSet(args);
    } else if (cmd == "auto") {
        command.kind = CliCommand::Kind::auto_;
    } else {
        // Any other first argument, "help" included, gives usage with status 0 and no refusal.
        command = usage(0);
    }
    return command;
}

}  // namespace kelvane
