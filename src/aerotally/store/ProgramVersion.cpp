/*
 * Formats the two version constants as one text, major before minor.
 */
#include "aerotally/store/ProgramVersion.h"

#include "platform/Text.h"

std::string ProgramVersion()
{
    return text::Format("%d.%d", kProgramMajorVersion, kProgramMinorVersion);
}
