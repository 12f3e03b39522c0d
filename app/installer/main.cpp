// kelvane-installer: runs the application's own install and removal scripts
// from a terminal, so that a development session starts the daemon exactly as
// the application's Install button does (scripts/run). Needs root, or the
// administrator prompt.
//     kelvane-installer install
//     kelvane-installer uninstall
// Prints the outcome in one line and exits 0 only when it is a success, which
// the application's own check decides: after an installation a daemon answers,
// after a removal none does.
#include <atomic>
#include <cstdio>
#include <exception>
#include <string>

#include "common/PrintableText.hpp"
#include "installer/HelperAnswerCheck.hpp"
#include "installer/HelperInstaller.hpp"
#include "protocol/HelperIPCClient.hpp"

namespace {

// A script's output may run over several lines; the outcome takes one.
std::string oneLine(const std::string& text) {
    std::string line;
    bool pendingBreak = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            pendingBreak = !line.empty();
            continue;
        }
        if (pendingBreak) line += "; ";
        pendingBreak = false;
        line.push_back(c);
    }
    return line;
}

// The message carries what the script, the daemon or the system said.
int failed(const std::string& message) {
    std::fprintf(stderr, "kelvane-installer: %s\n", kelvane::withoutControlCharacters(oneLine(message)).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc == 2 ? argv[1] : "";
    if (command != "install" && command != "uninstall") {
        std::fprintf(stderr, "Usage: kelvane-installer install|uninstall\n");
        return 64;
    }
    try {
        if (command == "install") {
            kelvane::HelperInstaller::install();
        } else {
            kelvane::HelperInstaller::uninstall();
        }
    } catch (const kelvane::HelperInstallerError& error) {
        std::string message = error.what();
        if (message.find(error.message()) == std::string::npos) message += " (" + error.message() + ")";
        return failed(message);
    } catch (const std::exception& error) {
        return failed(error.what());
    }

    const kelvane::HelperIPCClient client;
    const kelvane::HelperPing ping = kelvane::socketPing(client);
    if (command == "install") {
        const std::atomic<bool> never{false};
        if (!kelvane::helperAnswersAfterInstall(ping, never))
            return failed(std::string(kelvane::helperNotRespondingMessage));
        std::printf("Installed: the helper daemon answers on %s.\n", client.socketPath().c_str());
        return 0;
    }
    switch (kelvane::helperAfterRemoval(ping)) {
        case kelvane::HelperAfterRemoval::gone: break;
        case kelvane::HelperAfterRemoval::answers: return failed(std::string(kelvane::helperStillAnsweringMessage));
        case kelvane::HelperAfterRemoval::busy: return failed(std::string(kelvane::helperStillBusyMessage));
    }
    std::printf("Uninstalled: no helper daemon answers on %s.\n", client.socketPath().c_str());
    return 0;
}
