// The race values a validation keeps at every fix it examines.
#include <cmath>
#include <ostream>

#include "platform/Text.h"
#include "verify/CtrlPoint.h"
#include "verify/Flight.h"
#include "verify/RaceOutput.h"
#include "verify/Task.h"

void Flight::UpdateDistances(const Task& task, TrackPoint* fix, const CtrlPoint* point, bool withES)
{
    (void)task;
    // With an optimised variant the task route's touch points serve until routes are
    // re-optimised from the fix.
    const bool optimised = m_Variant != 0;
    m_GoalRemain = point->RemainingToGoal(*fix, optimised);
    m_ESRemain = withES ? point->RemainingToES(*fix, optimised) : -1.0;
    const TrackPoint* first = GetHead();
    fix->m_LaunchDistance = first != nullptr ? fix->DistanceTo(first) : 0.0;
    fix->m_GoalDistance = m_GoalRemain;
    fix->m_ESDistance = std::abs(m_ESRemain) < 1e10 ? m_ESRemain : -1.0;
}

void Flight::UpdateRace(const Task& task, TrackPoint* fix, CtrlPoint* point, bool withES, RaceOutput* output)
{
    UpdateDistances(task, fix, point, withES);
    const bool optimised = m_Variant != 0;
    const double esDistance = task.GetESDistance(optimised);
    double covered = 0.0;
    if (withES && m_Started && m_ESRemain < m_BestESRemain) {
        covered = esDistance - m_ESRemain;
        if (m_LeadOut < 0.0) {
            m_MinTime = fix->GetTime();
            m_LeadOut = 0.0;
        } else {
            m_MaxTime = fix->GetTime();
            const double seconds = m_LeadFix != nullptr ? fix->SecondsAfter(*m_LeadFix) : 0.0;
            m_LeadOut += std::pow(m_BestESRemain, m_LeadExponent) * seconds;
            const double t = (m_MaxTime - task.m_ReferenceTime).GetTotalSeconds();
            if (covered > 0.0) {
                const double estimate = (m_ESRemain / 1000.0 + t) * esDistance / covered;
                if (estimate < m_Estimate) {
                    m_Estimate = estimate;
                    m_EstimateFix = fix;
                }
            }
        }
        m_LeadFix = fix;
        m_BestESRemain = m_ESRemain;
    }
    if (output != nullptr) {
        if (output->csv != nullptr)
            *output->csv << text::Format("%s-%d,%s,%0.0f,%0.3f,%0.3f,%0.3f,%0.3f,%d,%d\r\n", point->GetName(),
                                         point->m_Kind, fix->GetLocalTime().Format("%H:%M:%S"),
                                         (fix->GetLocalTime() - task.m_ReferenceTime).GetTotalSeconds(),
                                         (task.GetGoalDistance(optimised) - m_GoalRemain) / 1000.0,
                                         m_GoalRemain / 1000.0, covered / 1000.0, m_ESRemain / 1000.0,
                                         fix->m_BaroAltitude, fix->GetGPSAltitude());
        const long long i = std::llround(m_GoalRemain);
        const auto n = static_cast<long long>(std::min(output->profile.size(), output->otherProfile.size()));
        if (i >= 0 && i < n)
            output->profile[i] = output->otherProfile[i] = fix->m_BaroAltitude;
    }
    // The new stop rule credits the altitude above launch.
    const bool bonus = task.m_Stopped && task.m_NewStopRule;
    const auto recordLast = [&] {
        m_LastFix = fix;
        m_StopAltitude = fix->GetAltitude(m_AltSelector);
        m_LastGoalRemain = m_GoalRemain;
    };
    double remain = m_GoalRemain;
    if (bonus)
        remain -= GetAltitudeBonus(task);
    else
        recordLast();
    if (!m_BestPositionMode || remain < m_BestGoalRemain) {
        if (bonus)
            recordLast();
        m_BestFix = fix;
        m_BestGoalRemain = remain;
    }
    m_ProgressPoint = point;
}
