/*
 * Keeps plane displacements in two forms at once, x and y and distance with azimuth, and compares
 * their directions. A setter writes one form and then has RecomputePolar or RecomputeXY derive the
 * other. The direction tests work on azimuths in radians and must allow for the jump at south,
 * where pi meets -pi. Grid points are moved by adding x and y, and become text by way of latitude
 * and longitude.
 */
#include "geodesy/Metric.h"

#include <cmath>
#include <numbers>

#include "geodesy/LatLong.h"
#include "geodesy/TMGridRef.h"
#include "platform/Text.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// An azimuth brought into (-pi, pi], as atan2 gives it.
double NormalAzimuth(double a)
{
    // remainder gives [-pi, pi], so only the lower end still has to move: 3pi/2 becomes -pi/2, and
    // -pi becomes pi.
    a = std::remainder(a, kTwoPi);
    return a <= -kPi ? a + kTwoPi : a;
}

}  // namespace

Vector Metric::Difference(const Position& other) const
{
    return Vector(x - other.x, y - other.y);
}

Vector::Vector(double dx, double dy) : Metric(dx, dy)
{
    RecomputePolar();
}

Vector::Vector(const Metric& m) : Vector(m.x, m.y) {}

Vector Vector::Polar(double distance, double azimuth)
{
    Vector v;
    v.m_distance = distance;
    v.m_azimuth = azimuth;
    v.RecomputeXY();
    return v;
}

double Vector::AzimuthDegrees() const
{
    return m_azimuth * LatLong::kDegreesPerRadian;
}

void Vector::SetDX(double dx)
{
    x = dx;
    RecomputePolar();
}

void Vector::SetDY(double dy)
{
    y = dy;
    RecomputePolar();
}

void Vector::SetDistance(double distance)
{
    // A length of 0 keeps the azimuth, so a later non-zero length points the same way again.
    // Setting dx and dy to 0 loses it.
    m_distance = distance;
    RecomputeXY();
}

void Vector::SetAzimuth(double azimuth)
{
    m_azimuth = azimuth;
    RecomputeXY();
}

void Vector::RecomputeXY()
{
    // A negative length is the same displacement turned round.
    if (m_distance < 0.0) {
        // Length -5 at azimuth 0 becomes 5 at pi, which gives y = -5.
        m_distance = -m_distance;
        m_azimuth += kPi;
    }
    m_azimuth = NormalAzimuth(m_azimuth);
    x = std::sin(m_azimuth) * m_distance;
    y = std::cos(m_azimuth) * m_distance;
}

void Vector::RecomputePolar()
{
    m_distance = std::hypot(x, y);
    // x comes first so that the angle runs clockwise from north: (1, 0) gives pi/2, east. The zero
    // vector gets azimuth 0.
    m_azimuth = std::atan2(x, y);
}

Vector Vector::Scale(double factor) const
{
    return Vector(x * factor, y * factor);
}

Vector Vector::Divide(double number) const
{
    return Vector(x / number, y / number);
}

Vector Vector::Add(const Vector& other) const
{
    return Vector(x + other.x, y + other.y);
}

Vector Vector::Subtract(const Vector& other) const
{
    return Vector(x - other.x, y - other.y);
}

void Vector::Rotate(double angle)
{
    SetAzimuth(m_azimuth + angle);
}

void Vector::FlipX()
{
    SetDX(-x);
}

void Vector::FlipY()
{
    SetDY(-y);
}

void Vector::Negate()
{
    x = -x;
    y = -y;
    RecomputePolar();
}

double Vector::AngleTo(const Vector& other) const
{
    // Azimuths of 170 and -170 degrees differ by 340, which folds to -20 and then to 20.
    double d = std::fabs(m_azimuth - other.m_azimuth);
    if (d >= kPi)
        d -= kTwoPi;
    return std::fabs(d);
}

double Vector::MeanAzimuth(const Vector& other) const
{
    double mean = (m_azimuth + other.m_azimuth) / 2.0;
    // More than half a turn apart, the plain mean points to the longer side: 100 and -120 degrees
    // average to -10, and the half turn makes it 170.
    if (std::fabs(m_azimuth - other.m_azimuth) > kPi)
        mean += kPi;
    while (mean >= kPi)
        mean -= kTwoPi;
    return mean;
}

bool Vector::IsClockwiseOf(const Vector& other) const
{
    double d = m_azimuth - other.m_azimuth;
    while (d >= kPi)
        d -= kTwoPi;
    while (d < -kPi)
        d += kTwoPi;
    // Exactly opposite directions come out as -pi, so neither is clockwise of the other.
    return d > 0.0;
}

bool Vector::IsBetween(const Vector& first, const Vector& second, bool clockwise) const
{
    // Both angles are measured clockwise from the edge where the sweep starts. From -10 to 20
    // degrees, an azimuth of 5 gives t = 15 and span = 30: inside. The starting edge counts as
    // inside and the far edge does not; equal edges contain nothing.
    double t = clockwise ? m_azimuth - first.m_azimuth : m_azimuth - second.m_azimuth;
    double span = clockwise ? second.m_azimuth - first.m_azimuth : first.m_azimuth - second.m_azimuth;
    if (t < 0.0)
        t += kTwoPi;
    if (span < 0.0)
        span += kTwoPi;
    return span > t;
}

MetricGrid MetricGrid::Offset(const Vector& v) const
{
    return MetricGrid(x + v.x, y + v.y);
}

MetricGrid MetricGrid::OffsetBack(const Vector& v) const
{
    return MetricGrid(x - v.x, y - v.y);
}

std::string MetricGrid::NmeaText() const
{
    return LatLong(TMGridRef::FromGrid(*this)).NmeaText();
}

std::string MetricGrid::OpenAirText() const
{
    return LatLong(TMGridRef::FromGrid(*this)).OpenAirText();
}

std::string MetricGrid::MetresText() const
{
    return text::Format("%.*f %.*f", kDisplayPrecision, x, kDisplayPrecision, y);
}
