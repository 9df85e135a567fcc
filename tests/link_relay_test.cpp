// The link relay of the benches: bytes arrive whole and in order through each kind of target,
// and a burst takes the time its rate and delay give it (with a margin for a busy machine:
// this checks the relay's own arithmetic, not the machine's speed).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A socket on 127.0.0.1 that echoes what each connection sends, for a TCP target.
class EchoServer {
  public:
    EchoServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener_, 1), 0);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int connection = accept(listener_, nullptr, nullptr);
            char bytes[4096];
            for (ssize_t count; (count = read(connection, bytes, sizeof bytes)) > 0;)
                if (write(connection, bytes, static_cast<size_t>(count)) != count) break;
            close(connection);
        });
    }
    ~EchoServer() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }

  private:
    int listener_ = -1, port_ = 0;
    std::thread thread_;
};

// The relay, started with `arguments` and --once; its port, read from what it prints.
struct Relay {
    pid_t pid = -1;
    int port = 0;
};

Relay startRelay(std::vector<std::string> arguments) {
    int output[2];
    EXPECT_EQ(pipe(output), 0);
    arguments.insert(arguments.begin(), {LINK_RELAY, "--once"});
    Relay relay;
    relay.pid = fork();
    if (relay.pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(output[1]);
    std::string line;
    char byte;
    while (read(output[0], &byte, 1) == 1 && byte != '\n')
        line += byte;
    close(output[0]);
    EXPECT_EQ(std::sscanf(line.c_str(), "listening 127.0.0.1:%d", &relay.port), 1) << line;
    return relay;
}

int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// Reads `count` bytes, or what comes within ten seconds.
std::string readBytes(int fd, size_t count) {
    std::string bytes;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (bytes.size() < count && Clock::now() < deadline) {
        pollfd in{fd, POLLIN, 0};
        if (poll(&in, 1, 100) <= 0) continue;
        char chunk[4096];
        const ssize_t got = read(fd, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (got <= 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
}

// The exit status of a process, once it has ended within ten seconds; -1 if it has not.
int waitFor(pid_t pid) {
    for (int tenth = 0; tenth < 100; ++tenth) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        usleep(100'000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(LinkRelay, BytesArriveWholeInOrderAndAtTheLinksPace) {
    EchoServer server;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        size_t bytes;
        double seconds;         // for the echo of all of them
        const char* ready = ""; // what the target says before it echoes
    };
    const Case cases[] = {
        // 7,000 bytes are 56,000 bits: a second each way, the two ways at once.
        {"a program on a socket at 56 kbit/s", {"--rate", "56000", "--", "cat"}, 7000, 1.0},
        {"a TCP port, 100 ms each way",
         {"--delay", "100", "--connect", "127.0.0.1:" + std::to_string(server.port())},
         1000,
         0.2},
        {"a program on a pseudo-terminal at 56 kbit/s, 150 ms each way",
         {"--rate", "56000", "--delay", "150", "--pty", "80x25", "--", "/bin/sh", "-c",
          "stty raw -echo && printf ready && exec cat"},
         7000,
         1.3,
         "ready"},
    };
    std::mt19937 random(21);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Relay relay = startRelay(c.arguments);
        const int caller = connectTo(relay.port);
        EXPECT_EQ(readBytes(caller, std::strlen(c.ready)), c.ready);
        std::string sent(c.bytes, '\0');
        for (char& byte : sent)
            byte = static_cast<char>(random());
        const auto start = Clock::now();
        std::thread writer([&] {
            for (size_t at = 0; at < sent.size();) {
                const ssize_t count = write(caller, sent.data() + at, sent.size() - at);
                if (count <= 0) break;
                at += static_cast<size_t>(count);
            }
        });
        const std::string echoed = readBytes(caller, sent.size());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        writer.join();
        EXPECT_TRUE(echoed == sent) << echoed.size() << " of " << sent.size() << " bytes";
        EXPECT_GE(seconds, c.seconds * 0.95);
        EXPECT_LE(seconds, c.seconds + 1.0);
        close(caller);
        EXPECT_EQ(waitFor(relay.pid), 0) << "the relay ends with its caller";
    }
}

} // namespace
