// Parent side of the attack: runs the child program's batches and keeps
// going past a cell that crashed or hung (the child names it before it ends).
#pragma once
#include <string>
#include <vector>

#include "scenario.h"

namespace attacktest {

// One ROW line of the child, split at '|', or a crash / hang of a cell.
struct Row {
    std::vector<std::string> fields;  // idx, entry, fault, fault cycle, recovery, tracker, objects, verdict, why
    bool ok = false;
    std::string Field(size_t i) const { return i < fields.size() ? fields[i] : std::string(); }
};

// A scenario folder with the child, both libraries, the simulator, and the
// log switched on at the tracker's level (only the detach reports).
klixtest::ScenarioSetup AttackSetup();
void WriteTrackerLogSettings(const klixtest::ScenarioDir& dir);

// Runs "<scenario> <arg> <first>" again and again from the cell after the
// one that ended the child, until the child prints "<done>".
std::vector<Row> RunBatches(const klixtest::ScenarioDir& dir, const std::string& scenario, const std::string& arg,
                            const std::string& done, int timeoutMs, std::string* log);

// KLIX_ATTACK_FULL=1 (scripts/test.sh --long): every failing status in the
// matrix, the soak at full length.
bool FullAttack();

// The rows as a table, one line per cell.
std::string Table(const std::vector<Row>& rows);

}  // namespace attacktest
