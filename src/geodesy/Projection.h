#pragma once
// A map projection a position's x and y are expressed in: geographic longitude/latitude in
// radians, or a PROJ conversion from geographic radians to grid metres.
//
// PROJ objects are made per thread on first use and kept in a small thread-local cache keyed
// by the definition text, so conversions on different threads never share a PJ.
#include <memory>
#include <string>

class Projection {
public:
    // Longitude and latitude in radians on WGS84 (the lat/long projection).
    static Projection Geographic();
    // A PROJ string (without "+type=crs") whose forward direction maps geographic radians
    // to grid metres.
    static Projection FromDefinition(std::string definition);

    bool IsGeographic() const { return m_definition == nullptr; }
    // The PROJ string; empty for the geographic projection.
    const std::string& Definition() const;

    bool operator==(const Projection& other) const;

    // Converts (x, y) from one projection to another through geographic coordinates.
    // On failure both become +infinity and the answer is false.
    static bool Convert(const Projection& from, const Projection& to, double& x, double& y);

    // Frees the calling thread's PROJ objects; they are made again when next needed.
    static void ReleaseThreadCache();

private:
    explicit Projection(std::shared_ptr<const std::string> definition) : m_definition(std::move(definition)) {}
    std::shared_ptr<const std::string> m_definition;
};
