// kelvane-cli: lists fans and sensors, checks the daemon, and sends it fan
// commands. Everything but the process plumbing lives in kelvane_cli.
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliRunner.hpp"
#include "cli/CliServices.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const int status = kelvane::runCli(args, kelvane::systemCliServices(), std::cout, std::cerr);
    std::cout.flush();
    std::cerr.flush();
    return status;
}
