#pragma once
// Writing a whole file so that readers see the old or the new content, never a part.
#include <string>
#include <string_view>

// Writes bytes to a temporary file beside path, flushes it to disk and renames it over path.
// Throws FileException ("Cannot write '<path>'") and leaves any old file untouched on failure.
void ReplaceFileContents(const std::string& path, std::string_view bytes);
