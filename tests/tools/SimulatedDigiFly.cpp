// A DigiFly variometer on a pseudo-terminal, to try a download by hand: it prints its port, answers
// the identity request ("V") as serial 01234 and the track request ("z") with a synthetic flight
// of the given number of fixes, sent at the given bytes a second so that the transfer lasts
// long enough to close the window in the middle of it. It answers until interrupted.
//
//     simulated_digifly [fixes=20000] [bytes per second=4000]
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/instruments/DigiFlyEncoder.h"

namespace {

void WriteAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written <= 0)
            return;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t fixes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    const std::size_t rate = std::max<std::size_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 4000, 100);
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios settings{};
    ::tcgetattr(slave, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(slave, TCSANOW, &settings);
    std::printf("%s\n", ::ttyname(slave));
    std::fflush(stdout);

    const std::string identity = "DigiFly Leonardo     2.10 01234 JOHN    \r\n";
    const std::string track = instruments::DigiFlyTrack(instruments::SyntheticTrack(fixes));
    // A tenth of a second's worth at a time.
    const std::size_t chunk = rate / 10;
    char request = 0;
    while (::read(master, &request, 1) == 1) {
        if (request == 'V') {
            WriteAll(master, identity.data(), identity.size());
        } else if (request == 'z') {
            std::fprintf(stderr, "sending %zu bytes\n", track.size());
            for (std::size_t at = 0; at < track.size(); at += chunk) {
                WriteAll(master, track.data() + at, std::min(chunk, track.size() - at));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            std::fprintf(stderr, "sent\n");
        }
    }
    return 0;
}
