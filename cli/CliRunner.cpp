#include "cli/CliRunner.hpp"

#include <cmath>
#include <exception>
#include <optional>

#include "cli/CliCommand.hpp"
#include "cli/CliFormat.hpp"
#include "common/PrintableText.hpp"
#include "protocol/HelperClientError.hpp"
#include "smc/SMCError.hpp"

namespace kelvane {

namespace {

// The text of a failed exchange or SMC open, as the platform words it.
std::string describe(const std::exception& error) {
    if (const auto* client = dynamic_cast<const HelperClientError*>(&error)) return client->errorDescription();
    if (const auto* smc = dynamic_cast<const SMCError*>(&error)) return smc->errorDescription();
    return error.what();
}

// The speed as typed, to the nearest whole number; `rpm` is already limited to
// 0...kCliMaxRPM, so the conversion is exact.
long long wholeRPM(double rpm) { return static_cast<long long>(std::round(rpm)); }

// After the device or the daemon did not answer: where KELVANE_ROOT is unset,
// the likeliest cause on a machine that runs them under a folder of their own.
void hintAtRoot(const CliServices& services, std::ostream& err) {
    if (services.systemRootIsSet) return;
    err << kCliRootHint << '\n';
}

// After the line that says what failed: why, where it is not plain from it.
// Anything but the client's own error says nothing of the daemon.
void explainFailure(const CliServices& services, const std::exception& error, std::ostream& err) {
    const auto* client = dynamic_cast<const HelperClientError*>(&error);
    if (!client) return;
    // A daemon that was there and has gone since was looked for at the right place.
    if (client->kind() == HelperClientError::Kind::connectFailed ||
        client->kind() == HelperClientError::Kind::socketCreationFailed)
        hintAtRoot(services, err);
    if (client->daemonPresence() == HelperClientError::DaemonPresence::refused) err << kCliRefusedMessage << '\n';
}

// The daemon's words, as one line that cannot act on the terminal.
std::string daemonWords(const HelperResponse& response) { return printableLine(response.message().value_or("")); }

const char* statusWord(HelperClientError::DaemonPresence presence) {
    switch (presence) {
        case HelperClientError::DaemonPresence::absent: return "NOT INSTALLED / STOPPED";
        case HelperClientError::DaemonPresence::busy: return "BUSY / NOT ANSWERING";
        case HelperClientError::DaemonPresence::refused: return kCliRefusedStatus;
    }
    return "NOT INSTALLED / STOPPED";
}

int runStatus(const CliServices& services, std::ostream& out, std::ostream& err) {
    std::vector<FanSnapshot> fans;
    // Without the fans the daemon's state is still told, then why they are missing.
    std::optional<std::string> fansUnread;
    try {
        fans = services.readFans();
    } catch (const std::exception& error) {
        fansUnread = describe(error);
    }
    const char* daemon = "NOT INSTALLED / STOPPED";
    try {
        if (services.send(HelperRequest(HelperAction::ping), kCliStatusPingTimeout).ok()) daemon = "RUNNING";
    } catch (const HelperClientError& error) {
        daemon = statusWord(error.daemonPresence());
    } catch (const std::exception&) {
    }
    out << "Helper daemon: " << daemon << '\n';
    if (fansUnread) {
        out.flush();
        err << "Error: " << *fansUnread << '\n';
        hintAtRoot(services, err);
        return 1;
    }
    out << "Fans detected: " << fans.size() << '\n';
    for (const FanSnapshot& fan : fans) out << formatFanLine(fan) << '\n';
    return 0;
}

int runSensors(const CliServices& services, std::ostream& out, std::ostream& err) {
    const std::vector<TemperatureReading> readings = services.readSensors();
    if (readings.empty()) {
        err << kCliNoSensorsMessage << '\n';
        hintAtRoot(services, err);
        return 1;
    }
    for (const TemperatureReading& reading : readings) out << formatSensorLine(reading) << '\n';
    return 0;
}

int runPing(const CliServices& services, std::ostream& out, std::ostream& err) {
    std::optional<HelperResponse> response;
    try {
        response = services.send(HelperRequest(HelperAction::ping), kCliRequestTimeout);
    } catch (const std::exception& error) {
        err << "Helper unreachable: " << describe(error) << '\n';
        explainFailure(services, error, err);
        return 1;
    }
    out << "Helper OK: " << (response->ok() ? "true" : "false") << " (" << daemonWords(*response) << ")\n";
    return 0;
}

// Sends a fan command; prints `success` when the daemon agrees.
int runFanRequest(const CliServices& services, const HelperRequest& request, const std::string& success,
                  std::ostream& out, std::ostream& err) {
    std::optional<HelperResponse> response;
    try {
        response = services.send(request, kCliRequestTimeout);
    } catch (const std::exception& error) {
        err << "Error: " << describe(error) << '\n';
        explainFailure(services, error, err);
        return 1;
    }
    if (!response->ok()) {
        out << "Failed: " << daemonWords(*response) << '\n';
        return 1;
    }
    out << success << '\n';
    return 0;
}

}  // namespace

int runCli(const std::vector<std::string>& args, const CliServices& services, std::ostream& out, std::ostream& err) {
    const CliCommand command = parseCliArguments(args);
    switch (command.kind) {
        case CliCommand::Kind::status: return runStatus(services, out, err);
        case CliCommand::Kind::sensors: return runSensors(services, out, err);
        case CliCommand::Kind::ping: return runPing(services, out, err);
        case CliCommand::Kind::setAllFans:
            return runFanRequest(services, HelperRequest(HelperAction::setAllFans, std::nullopt, command.rpm),
                                 "OK: all fans set toward " + std::to_string(wholeRPM(command.rpm)) + " RPM", out,
                                 err);
        case CliCommand::Kind::setFan:
            return runFanRequest(services, HelperRequest(HelperAction::setFan, command.fanIndex, command.rpm),
                                 "OK: fan " + std::to_string(command.fanIndex) + " set toward " +
                                     std::to_string(wholeRPM(command.rpm)) + " RPM",
                                 out, err);
        case CliCommand::Kind::auto_:
            return runFanRequest(services, HelperRequest(HelperAction::setAuto), "OK: restored Automatic mode", out,
                                 err);
        case CliCommand::Kind::usage:
            if (!command.refusal.empty()) err << "Error: " << command.refusal << '\n';
            out << cliUsageText();
            return command.usageExitStatus;
    }
    return 1;
}

}  // namespace kelvane
