// kelvane-vsmc: the virtual SMC device, and its control client.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "DeviceProfile.hpp"
#include "DeviceServer.hpp"
#include "VirtualSmc.hpp"
#include "sysroot/sysroot.hpp"

namespace {

// Prints to stdout, with both default socket paths passed through systemPath so the text shows the
// same defaults main uses.
void printHelp() {
    std::printf(
        "Usage: kelvane-vsmc [--profile NAME] [--socket PATH] [--control PATH]\n"
        "       kelvane-vsmc ctl [--control PATH] COMMAND [ARGS...]\n"
        "\n"
        "The virtual SMC device: serves 80-byte SMC command records (read 5, write 6,\n"
        "key at index 8, key info 9) to any number of clients on the device socket,\n"
        "one command at a time over one key table, and runs a thermal model. Any user\n"
        "may read; writes from anyone but root or the device's own user get result 0x86.\n"
        "SIGTERM or SIGINT stops it and removes its sockets.\n"
        "\n"
        "Options:\n"
        "  --profile NAME   machine profile (default mode-keys)\n"
        "  --socket PATH    device socket (default %s)\n"
        "  --control PATH   control socket (default %s)\n"
        "  --help           this text\n"
        "\n"
        "Profiles:\n",
        kelvane::systemPath("/run/kelvane-vsmc.sock").c_str(),
        kelvane::systemPath("/run/kelvane-vsmc-ctl.sock").c_str());
    // The profile names come from profileList and are padded to 15 columns so the summaries line
    // up.
    for (const auto& profile : kelvane::vsmc::profileList()) {
        std::printf("  %-15s %s\n", profile.name.c_str(), profile.summary.c_str());
    }
    std::printf(
        "\n"
        "Control commands (one line each, words or a JSON array of strings; the reply\n"
        "is one JSON object with \"ok\"). Only root or the device's own user may run\n"
        "commands that change the device; status, keys, hid and log are open to all.\n"
        "  status                      profile, load, die temperature, fans, temperatures,\n"
        "                              unlock state, Ftst and mask\n"
        "  keys [PREFIX]               the key table: type, size, bytes, value, pins, failures\n"
        "  load VALUE                  heat load 0..1\n"
        "  tick [N]                    run N model steps (0.2 s each) at once\n"
        "  pin KEY NUMBER              clients read NUMBER (encoded in the key's type; nan,\n"
        "                              inf, -inf allowed) until unpinned\n"
        "  pin-hex KEY HEX             clients read these raw bytes (zero-filled to size)\n"
        "  unpin KEY|all               back to the live value\n"
        "  fail KEY info|read|write|all CODE\n"
        "                              that command on KEY answers result CODE (1..255)\n"
        "  unfail KEY|all              clear the failures\n"
        "  unlock [mode-zero|accept|never] [DELAY]\n"
        "                              what Ftst=1 does to locked mode keys after DELAY\n"
        "                              seconds: the mode key reads 0 and takes writes,\n"
        "                              takes writes (still reading 3), or nothing\n"
        "  hid                         HID temperature services: id, product (a string, a\n"
        "                              number, or absent), usagePage, usage, celsius (a\n"
        "                              number, \"nan\", \"inf\", \"-inf\", or null for no\n"
        "                              temperature event), pinned\n"
        "  hid-pin ID NUMBER|none      fix a service's reading (none: no event)\n"
        "  hid-unpin ID                back to the model\n"
        "  hid-add PRODUCT [NUMBER|none]\n"
        "                              add a service (usage page 0xFF00, usage 5)\n"
        "  hid-remove ID               remove a service\n"
        "  log [key=K] [command=N] [uid=U] [since=SEQ] [limit=N]\n"
        "                              the command log: seq, uid, command, key, index,\n"
        "                              dataSize, bytes (hex), result\n"
        "  log-clear                   empty the command log\n"
        "  reset                       back to the profile's initial state\n");
}

// Sends one control command to the running device and prints its one-line reply. argv[1] is "ctl",
// so parsing starts at argv[2], and every remaining word becomes one element of a JSON array of
// strings sent as a single newline-ended line. Returns 2 when the command is missing or the socket
// cannot be used, 1 when the reply is not an object whose "ok" is true, and 0 otherwise.
int runControlClient(int argc, char** argv) {
    std::string controlPath = kelvane::systemPath("/run/kelvane-vsmc-ctl.sock");
    int i = 2;
    // --control is taken only when a value follows it; a trailing --control on its own becomes the
    // command word.
    if (i + 1 < argc && std::strcmp(argv[i], "--control") == 0) {
        controlPath = argv[i + 1];
        i += 2;
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: kelvane-vsmc ctl [--control PATH] COMMAND [ARGS...]\n");
        return 2;
    }
    std::vector<std::string> words(argv + i, argv + argc);
    // For example, "ctl load 0.5" sends ["load","0.5"] followed by a newline.
    std::string request = nlohmann::json(words).dump() + "\n";

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path of sizeof sun_path bytes or more is
    // refused; the memcpy below copies size()+1 bytes, NUL included.
    if (controlPath.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "kelvane-vsmc ctl: control path too long\n");
        return 2;
    }
    std::memcpy(address.sun_path, controlPath.c_str(), controlPath.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A failed socket() and a failed connect() are reported the same way, and errno holds the
    // cause of whichever one failed.
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "kelvane-vsmc ctl: cannot reach %s: %s\n", controlPath.c_str(), std::strerror(errno));
        return 2;
    }
    // With a 10 s receive timeout, a device that never answers makes recv fail with a timeout
    // error, which ends the read loop as "no reply" instead of hanging.
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a short send also
    // counts as a failure.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        std::fprintf(stderr, "kelvane-vsmc ctl: send failed\n");
        close(fd);
        return 2;
    }
    std::string reply;
    char buffer[4096];
    // Reads up to the first newline, since the reply is one line, and any bytes after it are
    // dropped. EINTR retries, while end of stream, a timeout or any other error stops reading.
    while (reply.find('\n') == std::string::npos) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    auto end = reply.find('\n');
    if (end == std::string::npos) {
        std::fprintf(stderr, "kelvane-vsmc ctl: no reply\n");
        return 2;
    }
    reply.resize(end);
    std::printf("%s\n", reply.c_str());
    // Parsed without exceptions: a malformed line gives a discarded value, which is not an object,
    // so the exit code is 1 while the raw text has still been printed.
    auto parsed = nlohmann::json::parse(reply, nullptr, false);
    bool ok = parsed.is_object() && parsed.value("ok", false) == true;
    return ok ? 0 : 1;
}

}  // namespace

// Either runs the control client (first argument "ctl") or serves the device until SIGTERM or
// SIGINT. An unknown option, a missing option value or an unknown profile exits with 2.
int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "ctl") == 0) return runControlClient(argc, argv);

    std::string profileName = "mode-keys";
    std::string socketPath = kelvane::systemPath("/run/kelvane-vsmc.sock");
    std::string controlPath = kelvane::systemPath("/run/kelvane-vsmc-ctl.sock");
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            printHelp();
            return 0;
        }
        // An option with no value after it falls through to the error below.
        if ((option == "--profile" || option == "--socket" || option == "--control") && i + 1 < argc) {
            std::string value = argv[++i];
            if (option == "--profile") profileName = value;
            else if (option == "--socket") socketPath = value;
            else controlPath = value;
            continue;
        }
        std::fprintf(stderr, "kelvane-vsmc: unknown or incomplete option '%s' (see --help)\n", option.c_str());
        return 2;
    }
    auto profile = kelvane::vsmc::makeProfile(profileName);
    if (!profile) {
        std::fprintf(stderr, "kelvane-vsmc: unknown profile '%s' (see --help)\n", profileName.c_str());
        return 2;
    }

    // SIGTERM and SIGINT are blocked in every thread and taken by one thread
    // with sigwait, which tells the server through a pipe.
    int stopPipe[2];
    // The signal thread writes one byte to the write end, and the read end goes to server.run.
    // O_CLOEXEC keeps both ends out of any program this process executes.
    if (pipe2(stopPipe, O_CLOEXEC) != 0) {
        std::perror("kelvane-vsmc: pipe");
        return 1;
    }
    // Ignored so that writing to a client that has gone away returns EPIPE instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocked here, before any thread is created, because new threads inherit the mask: no thread
    // made later takes these signals asynchronously, and only sigwait receives them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // The thread is detached and never joined; it ends after its one write or with the process.
    // The lambda holds its own copies of the set and the write end.
    std::thread([stopSignals, writeEnd = stopPipe[1]] {
        int signalNumber = 0;
        // sigwait returns nonzero only on error, so the loop repeats until a stop signal has
        // actually been taken.
        while (sigwait(&stopSignals, &signalNumber) != 0) {
        }
        char byte = 1;
        [[maybe_unused]] ssize_t ignored = write(writeEnd, &byte, 1);
    }).detach();

    kelvane::vsmc::VirtualSmc device(std::move(*profile));
    kelvane::vsmc::DeviceServer server(device, socketPath, controlPath);
    std::fprintf(stderr, "kelvane-vsmc: profile %s on %s (control %s)\n", profileName.c_str(), socketPath.c_str(),
                 controlPath.c_str());
    // run gets the pipe's read end, and its result becomes the process exit status.
    return server.run(stopPipe[0]);
}
