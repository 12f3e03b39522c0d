// kelvane-installer: runs the application's own install and removal scripts
// from a terminal, so that a development session starts the daemon exactly as
// the application's Install button does (scripts/run). Needs root, or the
// administrator prompt.
//     kelvane-installer install
//     kelvane-installer uninstall
#include <cstdio>
#include <exception>
#include <string>

#include "installer/HelperInstaller.hpp"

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
        std::fprintf(stderr, "kelvane-installer: %s\n", error.what());
        if (!error.message().empty() && error.message() != error.what())
            std::fprintf(stderr, "kelvane-installer: (%s)\n", error.message().c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvane-installer: %s\n", error.what());
        return 1;
    }
    return 0;
}
