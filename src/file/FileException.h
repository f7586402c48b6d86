#pragma once
// The error of every stream, port and driver operation, and the text of a system error.
#include <cerrno>
#include <exception>
#include <string>

class FileException : public std::exception {
public:
    // "I/O operation failed" with the calling thread's last system error.
    FileException();
    // A message with the calling thread's last system error (errno).
    explicit FileException(std::string message);
    // A message with the given system error (0: none).
    FileException(std::string message, int systemError);

    const std::string& Message() const { return m_message; }
    int SystemError() const { return m_systemError; }
    // "Error: <message> (error=<n>)", or "Error: <message>" when there is no system error.
    std::string GetErrorMessage() const;
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
    int m_systemError;
};

// The system's text for an error number (by default the calling thread's last error).
std::string GetErrorText(int error = errno);
