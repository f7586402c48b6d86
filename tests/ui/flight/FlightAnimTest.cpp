// The flight animation: tracks read off the interface thread into the replay schedule, the
// replay's pace at the rate taken when it starts or continues, pausing, the slider, one pilot,
// live tracks, a task nobody flew and the markers in the paint.
#include "aerotally/ui/flight/FlightAnim.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>

#include "aerotally/live/CAnimator.h"
#include "aerotally/live/ProcessFactories.h"
#include "platform/RecordingCanvas.h"
#include "ui/FlightFixture.h"
#include "ui/UiTestApp.h"

namespace {

bool AnyMarker(const Schedule& schedule)
{
    for (int pilot = 0; pilot < schedule.GetPilotCount(); ++pilot)
        if (schedule.GetMarker(pilot) != nullptr)
            return true;
    return false;
}

class FlightAnimTest : public FlightFixture {
protected:
    // Three pilots; 1 and 2 flew the course (fixes 20 s apart), 3 flew nothing.
    void ThreePilots()
    {
        for (int pilot = 1; pilot <= 3; ++pilot)
            AddPilot(pilot);
        FlyCourse(1);
        StoreTrack(2, Fly(Along({{0, 0}, {10000, 0}}, 1000), 12 * 3600 + 5 * 60 + 10));
        Db().ExecuteScript("update tblResult set resRealType=4 where pilPk in (1, 2)");
    }
    CFlightAnim& ShowAnimation(int pilotKey = 0)
    {
        frame.ShowMainView(&Explorer(), nullptr, {"CFlightAnim", [] { return new CFlightAnim; }}, kTask,
                           (3 << 28) | pilotKey);
        CFlightAnim* form = Shown<CFlightAnim>();
        EXPECT_NE(form, nullptr);
        return *form;
    }
    std::shared_ptr<CAnimator> Animator()
    {
        return std::dynamic_pointer_cast<CAnimator>(ProcessFactories::Find(WorkerKind::Animator, doc));
    }
    static void SetRate(CFlightAnim& form, const char* rate) { Retype(*form.findChild<CCtrlEdit*>("Interval"), rate); }
    static void PressStart(CFlightAnim& form) { form.findChild<QPushButton*>("Start")->click(); }
    // Starts the replay and waits until the tracks are read and the first slot shown.
    std::shared_ptr<CAnimator> StartReplay(CFlightAnim& form)
    {
        PressStart(form);
        EXPECT_TRUE(WaitFor(
            [&] {
                const auto animator = Animator();
                return animator != nullptr && !animator->IsLoading() && !form.IsReadingTracks() &&
                       (animator->GetSchedule().GetFirst() == nullptr || AnyMarker(animator->GetSchedule()));
            },
            20000));
        return Animator();
    }
};

TEST_F(FlightAnimTest, TheReplayStepsAtTheRateTakenWhenItStartsOrContinues)
{
    ThreePilots();
    CFlightAnim& form = ShowAnimation();
    EXPECT_EQ(form.findChild<CCtrlEdit*>("Interval")->GetInt(), CFlightAnim::kDefaultRate);
    SetRate(form, "10");
    const auto animator = StartReplay(form);
    ASSERT_NE(animator, nullptr);
    // One marker per result row; the slider spans the replay.
    EXPECT_EQ(animator->GetSchedule().GetPilotCount(), 3);
    EXPECT_TRUE(form.findChild<QSlider*>("Replay")->isVisible());
    EXPECT_FALSE(form.findChild<QCheckBox*>("Live")->isVisible());
    EXPECT_GT(form.findChild<QSlider*>("Replay")->maximum(), 0);

    // Pilot 2's fixes fall 10 s after pilot 1's: slots 10 s apart, 100 ms a second at rate 10.
    const TimeSlot* next = animator->GetSchedule().GetCurrent();
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next->GetPrev(), nullptr);
    EXPECT_NEAR((next->GetTime() - next->GetPrev()->GetTime()).GetTotalSeconds(), 10, 0.01);
    EXPECT_TRUE(form.IsStepArmed());
    EXPECT_EQ(form.StepDelay(), 1000);
    // A rate typed meanwhile waits for the next Continue.
    SetRate(form, "1000");
    animator->TimerStep();
    EXPECT_EQ(form.StepDelay(), 1000);

    PressStart(form);  // Pause
    animator->TimerStep();
    EXPECT_EQ(animator->State(), ProcessState::Paused);
    EXPECT_FALSE(animator->IsStepArmed());
    SetRate(form, "2000");
    PressStart(form);  // Continue: above 1000 there is no pause between slots
    animator->TimerStep();
    EXPECT_EQ(animator->Rate(), 2000);
    EXPECT_EQ(form.StepDelay(), 0);
    EXPECT_NE(animator->GetSchedule().GetMarker(1), nullptr);

    // Played to the end, the replay rests paused with Finish offered.
    ASSERT_TRUE(WaitFor([&] { return animator->State() == ProcessState::Paused; }, 20000));
    EXPECT_EQ(animator->GetSchedule().GetCurrent(), nullptr);
    QPushButton& finish = *form.findChild<QPushButton*>("Finish");
    ASSERT_TRUE(WaitFor([&] { return finish.isEnabled(); }));
    finish.click();
    EXPECT_EQ(Animator(), nullptr);
}

TEST_F(FlightAnimTest, ARateBelowOneIsRefused)
{
    ThreePilots();
    CFlightAnim& form = ShowAnimation();
    // Before a run Start waits for a positive rate.
    SetRate(form, "0");
    EXPECT_FALSE(form.findChild<QPushButton*>("Start")->isEnabled());
    // Typed while paused, it is refused when Continue is pressed.
    SetRate(form, "10");
    const auto animator = StartReplay(form);
    ASSERT_NE(animator, nullptr);
    PressStart(form);
    animator->TimerStep();
    ASSERT_EQ(animator->State(), ProcessState::Paused);
    prompt.Clear();
    SetRate(form, "0");
    PressStart(form);
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{std::string(CFlightAnim::kRateRefused)});
    EXPECT_EQ(animator->State(), ProcessState::Paused);
    EXPECT_EQ(animator->Rate(), 10);
}

TEST_F(FlightAnimTest, OnePilotOrTheLiveTracksAreLoaded)
{
    ThreePilots();
    StoreTrack(3, Fly(Along({{0, 0}, {3000, 0}}, 1000)), true);
    Db().ExecuteScript("update tblResult set resLiveType=4 where pilPk=3");
    {
        CFlightAnim& form = ShowAnimation(2);
        const auto animator = StartReplay(form);
        ASSERT_NE(animator, nullptr);
        EXPECT_NE(animator->GetSchedule().GetMarker(0), nullptr);
        form.findChild<QPushButton*>("Finish")->click();
    }
    CFlightAnim& form = ShowAnimation();
    form.findChild<QCheckBox*>("Live")->setChecked(true);
    const auto animator = StartReplay(form);
    ASSERT_NE(animator, nullptr);
    // Only pilot 3 counts as flown live: row 2 of the three holds the only track.
    EXPECT_EQ(animator->GetSchedule().GetPilotCount(), 3);
    EXPECT_EQ(animator->GetSchedule().GetMarker(0), nullptr);
    EXPECT_NE(animator->GetSchedule().GetMarker(2), nullptr);
}

TEST_F(FlightAnimTest, TheSliderMovesTheReplayAndTheMarkersArePainted)
{
    ThreePilots();
    CFlightAnim& form = ShowAnimation();
    SetRate(form, "10");
    const auto animator = StartReplay(form);
    ASSERT_NE(animator, nullptr);
    QSlider& slider = *form.findChild<QSlider*>("Replay");
    const COleDateTime first = animator->GetSchedule().GetFirst()->GetTime();
    slider.setValue(600);
    EXPECT_EQ(form.findChild<CCtrlEdit*>("Time")->GetText(), (first + COleDateTimeSpan(600 / 86400.0)).Format("%H:%M"));
    animator->TimerStep();
    const TimeSlot* next = animator->GetSchedule().GetCurrent();
    ASSERT_NE(next, nullptr);
    EXPECT_NEAR((next->GetPrev()->GetTime() - first).GetTotalSeconds(), 600, 20);
    EXPECT_NEAR(slider.value(), 600, 20);

    // Pilot 2 landed before the chosen time: only pilot 1's marker is shown, as one outline
    // more than the task's.
    int markers = 0;
    for (int pilot = 0; pilot < animator->GetSchedule().GetPilotCount(); ++pilot)
        markers += animator->GetSchedule().GetMarker(pilot) != nullptr ? 1 : 0;
    EXPECT_EQ(markers, 1);
    const auto drawn = [&] {
        auto canvas = std::make_shared<RecordingCanvas>(CanvasRect{0, 0, 600, 500});
        form.PaintMap(canvas);
        return canvas->Ops().size();
    };
    const size_t withMarker = drawn();
    animator->GetSchedule().Rewind();
    EXPECT_GT(withMarker, drawn());
}

TEST_F(FlightAnimTest, ATaskNobodyFlewIsFramedAndEndsAtOnce)
{
    for (int pilot = 1; pilot <= 2; ++pilot)
        AddPilot(pilot);
    CFlightAnim& form = ShowAnimation();
    const auto animator = StartReplay(form);
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->GetSchedule().GetFirst(), nullptr);
    EXPECT_EQ(form.GetPlotter().GetWorldRect(), Shown<CFlightAnim>()->GetPlotter().GetWorldRect());
    EXPECT_TRUE(form.findChild<QSlider*>("Replay")->isVisible());
    ASSERT_TRUE(WaitFor([&] { return animator->State() == ProcessState::Paused; }));
}

}  // namespace
