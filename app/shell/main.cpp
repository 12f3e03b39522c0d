// Kelvane: the menu-bar application. One per user; it lives in the system
// tray until the popover's quit control or a termination signal ends it.
#include "shell/KelvaneApp.hpp"

int main(int argc, char** argv) {
    return kelvane::KelvaneApp::run(argc, argv);
}
