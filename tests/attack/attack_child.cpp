// The attack's child program: named scenarios run by attack_test in fresh
// folders (see tests/support/scenario_child.h).
#define KLIX_SCENARIO_MAIN
#include "scenario_child.h"
