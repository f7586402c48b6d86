#pragma once
// What the scorer does with the values of one attribute beyond editing a row: choosing its
// default, handing a value to pilots by their numbers, reordering values without changing what
// any pilot or result holds, and copying the pilots' values into the results of earlier tasks.
#include <string>
#include <string_view>

class Database;

class AttrValueUpkeep {
public:
    enum class Direction { Up, Down };

    // attPk: 1 to 5; the pilot operations need a pilot attribute (1 to 4).
    AttrValueUpkeep(Database& database, int attPk);

    bool IsPilotAttribute() const;
    // The attribute's first default value, 0 when it has none.
    int DefaultKey() const;
    // Marks the value as the attribute's only default, or leaves the attribute without one.
    void SetDefault(int valueKey, bool isDefault);
    // Every pilot gets the value.
    void GiveToAllPilots(int valueKey);

    // The pilots holding the value by number: their numbers joined by ";" and one
    // "0012: Name.\r\n" line each.
    struct Holders {
        std::string numbers;
        std::string lines;
    };
    Holders ListHolders(int valueKey) const;
    // The quick chooser, in one transaction: the value's holders fall back to the default, then
    // each number of the list (separated by ";") that belongs to a free pilot (holding the
    // default or the value) gets the value. One line per number tells what became of it.
    std::string AssignByNumbers(int valueKey, int defaultKey, std::string_view numbers);

    // The value with the next lower (Up) or higher (Down) key; 0 when there is none.
    int Neighbour(int valueKey, Direction direction) const;
    // Exchanges the two values' names and default flags and every pilot's and result's
    // reference, in one transaction: everybody keeps the value name they had.
    void Swap(int valueKey, int otherKey);

    // The results from the task on (by key) take their pilots' values.
    void CopyPilotValues(int fromTaskKey);
    // From the largest task key on; false without tasks.
    bool ApplyToLatestTask();
    // From the first task of the latest started event on; false when no event has started.
    bool ApplyToEventTasks();

private:
    std::string PilotColumn() const;

    Database& m_database;
    int m_attPk;
};
