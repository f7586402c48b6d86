#pragma once
// Thrown by position parsing and by converting a position that has no projection.
// It carries no message of its own: its type is the whole information.
#include <exception>

class FormatException : public std::exception {
public:
    const char* what() const noexcept override { return "position format error"; }
};
