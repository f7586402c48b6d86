#pragma once
// The text of the FileException a step throws; "" when it passed.
#include <string>

#include "file/FileException.h"

template <typename Step> std::string ErrorOf(Step step)
{
    try {
        step();
    } catch (const FileException& e) {
        return e.Message();
    }
    return {};
}
