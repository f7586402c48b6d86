/*
 * Converts coordinates in at most two PROJ steps: inverse from the source to longitude and
 * latitude, then forward into the target, a step being skipped when its side is geographic.
 * Convert runs each through Step, which takes its PJ from the calling thread's cache. A null
 * definition pointer means geographic, so Step is reached with a real string alone.
 */
#include "geodesy/Projection.h"

#include <cmath>
#include <limits>
#include <unordered_map>

#include <proj.h>

#include "platform/Trace.h"

namespace {

// The calling thread's PROJ context and objects. Bounded: a thread that has gone through
// many grids starts afresh instead of growing without limit.
class ThreadProjections {
public:
    ThreadProjections() : m_context(proj_context_create())
    {
        // Failed conversions are answered with +infinity; PROJ need not print them.
        proj_log_level(m_context, PJ_LOG_NONE);
    }
    ~ThreadProjections()
    {
        // The objects belong to the context, so they go first.
        Clear();
        proj_context_destroy(m_context);
    }
    ThreadProjections(const ThreadProjections&) = delete;
    ThreadProjections& operator=(const ThreadProjections&) = delete;

    PJ* Get(const std::shared_ptr<const std::string>& definition)
    {
        // Comparing pointers avoids hashing the text when the same projection repeats. Holding
        // m_last keeps that string alive, so its address cannot come back as a different
        // definition.
        if (definition == m_last)
            return m_lastPj;
        auto it = m_objects.find(*definition);
        if (it == m_objects.end()) {
            // The 33rd definition empties the whole cache, which destroys PJs handed out earlier;
            // a caller must not keep one across another Get.
            if (m_objects.size() >= kMaxObjects)
                Clear();
            PJ* pj = proj_create(m_context, definition->c_str());
            if (pj == nullptr)
                Trace("PROJ cannot set up \"%s\"\r\n", *definition);
            // A null result is stored as well, so a bad definition is tried and traced once, not
            // on each conversion.
            it = m_objects.emplace(*definition, pj).first;
        }
        m_last = definition;
        m_lastPj = it->second;
        return m_lastPj;
    }

    void Clear()
    {
        for (auto& [definition, pj] : m_objects)
            if (pj != nullptr)
                proj_destroy(pj);
        m_objects.clear();
        m_last.reset();
        m_lastPj = nullptr;
    }

private:
    static constexpr size_t kMaxObjects = 32;
    PJ_CONTEXT* m_context;
    std::unordered_map<std::string, PJ*> m_objects;
    std::shared_ptr<const std::string> m_last;
    PJ* m_lastPj = nullptr;
};

ThreadProjections& Projections()
{
    thread_local ThreadProjections projections;
    return projections;
}

// One step of a conversion; false when PROJ fails or gives no finite answer.
bool Step(const std::shared_ptr<const std::string>& definition, PJ_DIRECTION direction, PJ_COORD& c)
{
    PJ* pj = Projections().Get(definition);
    if (pj == nullptr)
        return false;
    c = proj_trans(pj, direction, c);
    if (proj_errno(pj) != 0) {
        // The PJ is cached and its error state stays with it; without the reset a later good
        // conversion could be taken for a failure.
        proj_errno_reset(pj);
        return false;
    }
    return std::isfinite(c.xy.x) && std::isfinite(c.xy.y);
}

}  // namespace

Projection Projection::Geographic()
{
    return Projection(nullptr);
}

Projection Projection::FromDefinition(std::string definition)
{
    return Projection(std::make_shared<const std::string>(std::move(definition)));
}

const std::string& Projection::Definition() const
{
    static const std::string empty;
    return m_definition ? *m_definition : empty;
}

bool Projection::operator==(const Projection& other) const
{
    if (m_definition == other.m_definition)
        return true;
    return m_definition && other.m_definition && *m_definition == *other.m_definition;
}

bool Projection::Convert(const Projection& from, const Projection& to, double& x, double& y)
{
    // Equal projections leave x and y untouched, even when they are not finite.
    if (from == to)
        return true;
    PJ_COORD c = proj_coord(x, y, 0.0, 0.0);
    const bool ok = (from.IsGeographic() || Step(from.m_definition, PJ_INV, c)) &&
                    (to.IsGeographic() || Step(to.m_definition, PJ_FWD, c));
    if (!ok || !std::isfinite(c.xy.x) || !std::isfinite(c.xy.y)) {
        x = y = std::numeric_limits<double>::infinity();
        return false;
    }
    x = c.xy.x;
    y = c.xy.y;
    return true;
}

void Projection::ReleaseThreadCache()
{
    Projections().Clear();
}
