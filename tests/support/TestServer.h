#pragma once
// A test server script run by Debian's Python on 127.0.0.1, stopped with the object.
#include <sys/types.h>

#include <string>
#include <vector>

class TestServer {
public:
    // Starts /usr/bin/python3 with the script (in tests/file) and its arguments and reads the
    // port it prints; Port() is 0 when it did not start.
    TestServer(const std::string& script, const std::vector<std::string>& arguments = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int Port() const { return m_port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};
