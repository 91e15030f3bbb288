// Starts a program after printing the monotonic clock's reading in nanoseconds on standard
// output, so that a benchmark can time that program from its very start: the program itself
// prints the same clock's reading at the moment being timed (e.g. its first painted frame).
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: start_clock PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("%lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
    std::fflush(stdout);
    execv(argv[1], argv + 1);
    std::perror("start_clock");
    return 127;
}
