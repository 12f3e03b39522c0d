// Sends one request line to the daemon and prints what comes back. Run as
// another user by the peer-check tests. Exit 0: a reply; 3: the connection
// closed without one; 2: no connection.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(argv[1]) >= sizeof address.sun_path) return 2;
    std::strcpy(address.sun_path, argv[1]);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;
    const std::string line = std::string(argv[2]) + "\n";
    send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    while (reply.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    std::fputs(reply.c_str(), stdout);
    return reply.empty() ? 3 : 0;
}
