// What the simulated person at the scanner does at a picture of a session
// (--sim-act): a test aid that works only with the simulated scanner
// library, whose own controls play it (sim_person.h).
#pragma once
#include <string>
#include <vector>

enum class SimActKind {
    Narrow,  // the finger is laid down but hardly rolled: a narrow rolled print
    Blank,   // nothing shows: the print is a blank image
    Unplug   // the scanner's cable is pulled during the picture
};

struct SimAct {
    int picture = 0;  // 1-16, the session's order
    SimActKind kind = SimActKind::Narrow;
    int atMs = 0;     // Unplug: this long after the picture started
    int downMs = -1;  // Unplug: plugged in again this long after; -1 never
};

// "N:narrow", "N:blank", "N:unplug:AT" or "N:unplug:AT:DOWN", comma
// separated. False with `message` set when the text is not such a list.
bool ParseSimActs(const std::string& text, std::vector<SimAct>& acts, std::string& message);

// "1-10", "2,5,16", "1-3,15": picture numbers 1..`last`, each once, in
// ascending order. False with `message` set otherwise.
bool ParsePictureList(const std::string& text, int last, std::vector<int>& pictures, std::string& message);
