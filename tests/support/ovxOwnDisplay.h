// A display of a given size for one test binary: an Xvfb of its own, started before the toolkit
// (whose environment reads DISPLAY when the tests begin) and stopped at exit. Without a display
// given to the binary none is started, so the binary fails or skips as every GUI test does then;
// the listing of the tests starts none either.
//
//   ovxOwnDisplay g_display(1024, 600);   // at namespace scope, before the tests run
#pragma once

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class ovxOwnDisplay
{
public:
    ovxOwnDisplay(int width, int height) : m_width(width), m_height(height)
    {
        if (std::getenv("DISPLAY") == nullptr || listingTests())
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0)
        {
            close(fds[0]);
            // The server's notes on the displays it found taken stay out of the test's output.
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0)
                dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0)
        {
            close(fds[0]);
            return;
        }
        char number[32] = {};
        std::size_t got = 0;
        while (got + 1 < sizeof number)
        {
            const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
            if (std::strchr(number, '\n'))
                break;
        }
        close(fds[0]);
        const int display = std::atoi(number);
        if (got == 0 || number[0] < '0' || number[0] > '9')
            return;
        setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
        m_started = true;
    }
    ~ovxOwnDisplay()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ovxOwnDisplay(const ovxOwnDisplay&) = delete;
    ovxOwnDisplay& operator=(const ovxOwnDisplay&) = delete;

    bool started() const { return m_started; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    static bool listingTests()
    {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return line.find("--gtest_list_tests") != std::string::npos;
    }
    int m_width;
    int m_height;
    pid_t m_pid = -1;
    bool m_started = false;
};
