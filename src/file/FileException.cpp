#include "file/FileException.h"

#include <cstring>

#include "platform/Text.h"

FileException::FileException() : FileException("I/O operation failed") {}

FileException::FileException(std::string message) : FileException(std::move(message), errno) {}

FileException::FileException(std::string message, int systemError)
    : m_message(std::move(message)), m_systemError(systemError)
{
}

std::string FileException::GetErrorMessage() const
{
    if (m_systemError != 0)
        return text::Format("Error: %s (error=%d)", m_message, m_systemError);
    return "Error: " + m_message;
}

std::string GetErrorText(int error)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in buffer.
    return strerror_r(error, buffer, sizeof buffer);
}
