// A task from turnpoint rows, as the task records build one, through route optimisation and
// the validation of a flight: any rows and fixes give a task and a result, or no task.
#include <cstring>

#include "FuzzSupport.h"
#include "support/TaskRows.h"
#include "verify/Flight.h"
#include "verify/LocalTime.h"

namespace {

// Reads the input front to back; zeros once it is used up.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    double Metres()  // -655 km to 655 km in 20 m steps
    {
        const auto high = static_cast<std::uint16_t>(Byte() << 8);
        return static_cast<std::int16_t>(high | Byte()) * 20.0;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

constexpr Task::Type kTypes[] = {Task::kRace, Task::kElapsed, Task::kOpen};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    InputReader in(data, size);
    const Task::Type type = kTypes[in.Byte() % std::size(kTypes)];
    TaskRows rows;
    for (int count = 1 + in.Byte() % 8; count > 0; --count) {
        TaskRow row;
        row.name = "P" + std::to_string(count);
        row.position = TaskRows::Place(in.Metres(), in.Metres());
        row.radius = in.Byte() * 100.0;
        row.type = in.Byte() % 8;
        const std::uint8_t flags = in.Byte();
        row.takeOff = (flags & 1) != 0;
        row.start = (flags & 2) != 0;
        row.es = (flags & 4) != 0;
        row.goal = (flags & 8) != 0;
        row.slope = (flags >> 4) * 10.0;
        rows.Add(std::move(row));
    }
    std::unique_ptr<Task> task = rows.Build(type);
    if (task == nullptr)
        return 0;
    const TaskGridScope grid(task->grid());
    const LocalTimeScope offset(COleDateTimeSpan(0, 2, 0, 0));
    task->OptimiseRoute();

    Flight flight;
    flight.m_AltSelector = AltitudeSource::kGps;
    for (int k = 0; k < 400 && !in.Empty(); ++k) {
        const LatLong place = TaskRows::Place(in.Metres(), in.Metres());
        const int altitude = in.Byte() * 20;
        flight.Append(std::make_unique<TrackPoint>(place, altitude, altitude,
                                                   TaskRows::At(11, 0) + COleDateTimeSpan(0, 0, 0, k * 20)));
    }
    if (!flight.IsEmpty())
        task->Validate(flight);
    return 0;
}
