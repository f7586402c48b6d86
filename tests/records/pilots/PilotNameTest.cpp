#include "aerotally/records/pilots/PilotName.h"

#include <gtest/gtest.h>

namespace {

TEST(PilotNameTest, ATypedNameIsWordsSeparatedByOneBlank)
{
    const std::pair<const char*, bool> cases[] = {
        {"Anna Berg", true},   {"Juan Carlos MORAN", true}, {"Anna_Maria Berg", true}, {"Anna", false},
        {" Anna Berg", false}, {"Anna Berg ", false},       {"Anna  Berg", false},     {"", false},
    };
    for (const auto& [typed, valid] : cases)
        EXPECT_EQ(PilotName::IsTyped(typed), valid) << typed;
    EXPECT_EQ((PilotName{"Juan_Carlos", "MORAN"}.Shown()), "Juan Carlos MORAN");
}

TEST(PilotNameTest, TheFirstNameEndsWhereTheTypistOrTheStoredNameSays)
{
    const struct {
        const char* typed;
        PilotName stored;
        PilotName expected;
    } cases[] = {
        // Shown as stored: stored as it was, whatever it holds.
        {"Anna Maria Berg", {"Anna Maria", "Berg"}, {"Anna Maria", "Berg"}},
        {"Anna_Maria Berg", {"<new>", "<new>"}, {"Anna_Maria", "Berg"}},
        // A surname in capitals after a first name that is not, letters beyond ASCII too.
        {"Juan Carlos MORAN", {"<new>", "<new>"}, {"Juan_Carlos", "MORAN"}},
        {"Marie Jérôme ÉLAN", {"<new>", "<new>"}, {"Marie_Jérôme", "ÉLAN"}},
        {"Juan Carlos MORAN LOPEZ", {"Juan", "Carlos_Moran"}, {"Juan_Carlos", "MORAN_LOPEZ"}},
        {"\u0418\u0432\u0430\u043d \u0421\u0435\u0440\u0433\u0435\u0439 \u041f\u0415\u0422\u0420\u041e\u0412",
         {"<new>", "<new>"},
         {"\u0418\u0432\u0430\u043d_\u0421\u0435\u0440\u0433\u0435\u0439", "\u041f\u0415\u0422\u0420\u041e\u0412"}},
        {"Anna Maria STRAU\u00df", {"<new>", "<new>"}, {"Anna_Maria", "STRAU\u00df"}},
        // All in capitals marks nothing: the stored first name, or the first word.
        {"JUAN CARLOS MORAN", {"Juan_Carlos", "Moran"}, {"JUAN_CARLOS", "MORAN"}},
        {"JUAN CARLOS MORAN", {"<new>", "<new>"}, {"JUAN", "CARLOS_MORAN"}},
        // The part the scorer did not retype stays as it was.
        {"Anna Maria Berg", {"Anna", "Berg"}, {"Anna", "Maria_Berg"}},
        {"Eva Maria Berg", {"Anna", "Maria_Berg"}, {"Eva", "Maria_Berg"}},
        {"Eva Maria Berg", {"Eva Maria", "Holm"}, {"Eva_Maria", "Berg"}},
        {"\u00e9lise anne berg", {"\u00c9lise_Anne", "Holm"}, {"\u00e9lise_anne", "berg"}},
    };
    for (const auto& c : cases) {
        const PilotName stored = PilotName::FromTyped(c.typed, c.stored);
        EXPECT_EQ(stored.first + "/" + stored.last, c.expected.first + "/" + c.expected.last) << c.typed;
        EXPECT_EQ(stored.Shown(), PilotName::WithBlanks(c.typed)) << c.typed;
    }
}

}  // namespace
