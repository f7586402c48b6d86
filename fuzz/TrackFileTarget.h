#pragma once
// GPX and FS KML tracks, read as the track store reads a file of that extension: any bytes give
// fixes or a clean refusal, and the fixes read are written as a KML line that parses again
// whatever the pilot's name holds.
#include "FuzzSupport.h"
#include "file/FileException.h"
#include "file/FileLimits.h"
#include "file/XmlDoc.h"
#include "gps/IGCFile.h"

namespace fuzz {

inline void ReadTrackFile(const char* name, std::string_view bytes)
{
    InstallServices();
    IGCFile file(WriteScratch(name, bytes));
    bool read = false;
    try {
        read = file.Load();
    } catch (const FileException&) {
    }
    if (!read || file.GetFlight().IsEmpty())
        return;
    IGCFile writer((ScratchFolder() / "line.kml").string(), file);
    writer.m_Pilot = std::string(bytes.substr(0, 64));
    FUZZ_CHECK(writer.WriteKml());
    XmlDoc doc;
    Stream stream;
    FUZZ_CHECK(doc.Parse(stream.ReadWholeFile(writer.m_FileName, file_limits::kTrack, "KML check")));
}

}  // namespace fuzz
