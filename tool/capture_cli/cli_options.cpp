/*
 * Turns the command line into a CaptureOptions and holds the help text. Parsing has two stages: a
 * loop takes the arguments from left to right and stops at the first bad one, then the checks that
 * need the whole line run (session against single picture, simulated acts against chosen
 * pictures), so a session option may stand before --session. Defaults that depend on other options
 * are filled in last. The options are written while parsing goes on, so they are complete only
 * when the outcome is Run. Nothing is printed here: the caller gets an outcome and, on Error, a
 * message.
 */
#include "cli_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Whole-string decimal integer within [low, high].
bool ParseInt(const char* text, long low, long high, int& out) {
    // For an empty text strtol gives 0 with `end` on the terminator, which would pass the test
    // below as a real 0 wherever the range includes it.
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtol does not clear errno on success, so an error left by an earlier call would make a
    // good number look out of range.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // errno catches numbers too large for a long, and `*end` catches text after the digits: "12x"
    // stops at x, "abc" at a. strtol itself skips leading blanks and takes a sign, so " 7" and
    // "+7" both give 7. On refusal `out` keeps its old value.
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    // The range test has bounded v, and the callers' limits (at most 3600000) fit an int, so
    // nothing is lost in the cast.
    out = static_cast<int>(v);
    return true;
}

}  // namespace

// Returns one string literal, so the pointer stays valid for the whole run and must not be freed.
// The limits and defaults named in the text are typed in by hand: a change in ParseCaptureOptions,
// CaptureOptions or DefaultSettleMs needs the same change here.
const char* CaptureUsage() {
    return "usage: klix_capture [options]\n"
           "       klix_capture --session [options]\n"
           "\n"
           "Takes one picture through the NTGTEN interface of KLIX_PD.dll, as the records\n"
           "client does (check, open, init, job, live, picture, freeze, exit), prints every\n"
           "call with its result and writes the image as a PNG file.\n"
           "\n"
           "--session takes a booking desk's whole sequence instead: ten rolled fingers\n"
           "(jobs 1-10), two flat thumbs (11, 12), two four-finger slaps (13, 14) and the\n"
           "right and left palm (PALM family); writes each image as a PNG file and a\n"
           "contact sheet laid out like a ten-print card (sheet.png, every print at half\n"
           "its size: 250 pixels an inch, so that printed at that resolution the prints\n"
           "are life-size) into the session folder, scores each image with the scanner\n"
           "library's quality estimate (1 best, 5 worst) and prints a table: job, finger,\n"
           "result, size, quality, print width, time and the check. A picture is flagged\n"
           "for a second look when its quality is 4 or 5 (or it has no score), when a\n"
           "rolled print is narrower than --min-rolled-width, or when it is blank (no\n"
           "pixel darker than 200). An unplugged scanner pauses the session: it waits for\n"
           "the scanner to come back (--reconnect-ms), opens it again and goes on with the\n"
           "picture where it stopped.\n"
           "\n"
           "options:\n"
           "  --job N         job kind 1..14 (default 1, right thumb rolled):\n"
           "                  1-10 rolled fingers, 11/12 flat thumbs, 13/14 four-finger slaps\n"
           "  --job palm      a palm picture through the PALM family\n"
           "  --out FILE      PNG file to write (default klix_capture_job<N>.png or\n"
           "                  klix_capture_palm.png in the current folder)\n"
           "  --settle-ms N   time given to the finger before the first picture request\n"
           "                  (default 4000 for a rolled finger, 2500 otherwise); the NTGTEN\n"
           "                  interface reports no finger state, so this is the operator's\n"
           "                  wait; a picture refused because something that is not a finger\n"
           "                  lies on the platen is asked again every 500 ms\n"
           "  --timeout-ms N  give up when no good finger has come by then (default 20000)\n"
           "  --contrast N    NTGTEN_FINGER_optimizeContrast(N) before live (0..255;\n"
           "                  2 = automatic)\n"
           "  --no-preview    no preview window (the scanner library draws nothing)\n"
           "  --session       the whole booking session (not with --job or --out); the\n"
           "                  settle and time limits apply to each picture (settle\n"
           "                  default 4500 rolled, 4000 flat, 5000 palm: each is a new\n"
           "                  finger or hand)\n"
           "  --out-dir DIR   session folder (default: session, in the current folder;\n"
           "                  made when missing, one level)\n"
           "  --jobs LIST     session: only these pictures, by number 1..16 in the\n"
           "                  session's order (15 right palm, 16 left palm), e.g. 1-10 or\n"
           "                  2,5,16 (a single-finger scanner takes no slap and no palm)\n"
           "  --english       session: the sheet's labels in Korean with the English names\n"
           "                  beside them\n"
           "  --reconnect-ms N  session: how long an unplugged scanner is waited for\n"
           "                  (0..3600000, default 300000), asked every 500 ms\n"
           "  --min-rolled-width N  session: a rolled print covering fewer columns of its\n"
           "                  600-pixel canvas is flagged (0..600, default 384: a fully\n"
           "                  rolled print of the simulated scanner covers 496-508, one\n"
           "                  taken as the roll begins about 270; 0 flags none)\n"
           "  --sim-act LIST  session, test aid, the simulated scanner library only: what\n"
           "                  the person at the scanner does, comma separated: N:narrow\n"
           "                  (picture N rolled hardly at all), N:blank (picture N shows\n"
           "                  nothing), N:unplug:AT[:DOWN] (the cable pulled AT ms after\n"
           "                  picture N started, plugged in again DOWN ms later, or never)\n"
           "  --help          this text\n"
           "\n"
           "With the simulated scanner library the client also plays the person at the\n"
           "scanner through the simulator's own controls: a palm for the palm pictures,\n"
           "four fingers otherwise, and (session) a print of its own for each picture.\n"
           "\n"
           "exit status: 0 picture written (session: every picture taken and written,\n"
           "the sheet written, and every picture passed its check), 1 capture failed\n"
           "(session: a picture not taken or not written, or no sheet), 2 bad command\n"
           "line, 4 session: every picture taken and written and the sheet written, but\n"
           "some pictures are flagged for a second look (the table's check column)\n";
}

// Expects a freshly made CaptureOptions: after the loop, empty strings and a settle time of -1 are
// read as "not given". On Help or Error the options may be half filled.
ParseOutcome ParseCaptureOptions(int argc, char** argv, CaptureOptions& options, std::string& message) {
    // options.job starts at 1, so its value cannot show whether --job was on the line, which the
    // session check below needs to know.
    bool jobGiven = false;
    std::string sessionOnly;  // the last option given that only a session takes
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help ends parsing at once, without the checks after the loop. A bad option further left
        // has already returned Error by then.
        if (arg == "--help" || arg == "-h" || arg == "/?") return ParseOutcome::Help;
        if (arg == "--no-preview") {
            options.preview = false;
            continue;
        }
        if (arg == "--session") {
            options.session = true;
            continue;
        }
        if (arg == "--english") {
            options.english = true;
            // Remembered by name instead of refused here, since --session may still follow on the
            // line.
            sessionOnly = arg;
            continue;
        }
        // Gate for the chain below, whose last branch takes whatever is left as --contrast. A new
        // option with a value needs an entry here and its own branch before that last one, or its
        // number would be stored as the contrast.
        const bool takesValue = arg == "--job" || arg == "--out" || arg == "--settle-ms" ||
                                arg == "--timeout-ms" || arg == "--contrast" || arg == "--out-dir" ||
                                arg == "--jobs" || arg == "--reconnect-ms" || arg == "--min-rolled-width" ||
                                arg == "--sim-act";
        if (!takesValue) {
            message = "unknown option '" + arg + "' (see --help)";
            return ParseOutcome::Error;
        }
        if (i + 1 >= argc) {
            message = "option " + arg + " needs a value (see --help)";
            return ParseOutcome::Error;
        }
        // The next argument is the value whatever it looks like: in `--out --session` the file is
        // named --session and no session is asked for. Moving i on keeps the loop from reading the
        // value as an option.
        const char* value = argv[++i];
        bool ok = true;
        if (arg == "--job") {
            // The match is exact, so "Palm" goes on to ParseInt and is refused.
            if (std::strcmp(value, "palm") == 0) options.palm = true;
            else ok = ParseInt(value, 1, 14, options.job);
            if (!ok) message = std::string("--job takes 1..14 or palm, not '") + value + "'";
            jobGiven = true;
        } else if (arg == "--out") {
            options.outPath = value;
            ok = !options.outPath.empty();
            if (!ok) message = "--out needs a file name";
        } else if (arg == "--out-dir") {
            options.outDir = value;
            ok = !options.outDir.empty();
            if (!ok) message = "--out-dir needs a folder name";
        } else if (arg == "--settle-ms") {
            // Zero is allowed and means no wait. Negative values are refused, which keeps -1 free
            // as the mark for "not given".
            ok = ParseInt(value, 0, 600000, options.settleMs);
            if (!ok) message = std::string("--settle-ms takes 0..600000, not '") + value + "'";
            options.settleGiven = ok;
        } else if (arg == "--jobs") {
            // `message` is handed on because this branch sets no text of its own on refusal; the
            // --sim-act branch does the same. 16 is the highest picture number: fourteen jobs and
            // two palms.
            ok = ParsePictureList(value, 16, options.pictures, message);
            sessionOnly = arg;
        } else if (arg == "--reconnect-ms") {
            ok = ParseInt(value, 0, 3600000, options.reconnectMs);
            if (!ok) message = std::string("--reconnect-ms takes 0..3600000, not '") + value + "'";
            sessionOnly = arg;
        } else if (arg == "--min-rolled-width") {
            ok = ParseInt(value, 0, 600, options.minRolledWidth);
            if (!ok) message = std::string("--min-rolled-width takes 0..600, not '") + value + "'";
            sessionOnly = arg;
        } else if (arg == "--sim-act") {
            ok = ParseSimActs(value, options.simActs, message);
            sessionOnly = arg;
        } else if (arg == "--timeout-ms") {
            ok = ParseInt(value, 1, 3600000, options.timeoutMs);
            if (!ok) message = std::string("--timeout-ms takes 1..3600000, not '") + value + "'";
        } else {
            ok = ParseInt(value, 0, 255, options.contrast);
            if (!ok) message = std::string("--contrast takes 0..255, not '") + value + "'";
        }
        // Common exit for a refused value, so a branch has to see to its message before it gets
        // here.
        if (!ok) return ParseOutcome::Error;
    }
    if (options.session && (jobGiven || !options.outPath.empty())) {
        message = "--session takes every job and writes into --out-dir: no --job or --out (see --help)";
        return ParseOutcome::Error;
    }
    // An empty outDir means the option was not given, since an empty value is refused above. This
    // must run before the default folder name is filled in further down.
    if (!options.session && !options.outDir.empty()) {
        message = "--out-dir is the folder of a --session (see --help)";
        return ParseOutcome::Error;
    }
    // Names the last such option: `--english --jobs 1-3` without --session complains about --jobs.
    if (!options.session && !sessionOnly.empty()) {
        message = sessionOnly + " belongs to a --session (see --help)";
        return ParseOutcome::Error;
    }
    // Checked after the loop because --sim-act may stand before --jobs. An empty picture list
    // means all pictures, so any act passes then; with `--jobs 1-10` an act for picture 12 is
    // refused.
    for (const SimAct& act : options.simActs) {
        if (options.pictures.empty() ||
            std::find(options.pictures.begin(), options.pictures.end(), act.picture) != options.pictures.end())
            continue;
        message = "--sim-act names picture " + std::to_string(act.picture) + ", which --jobs leaves out";
        return ParseOutcome::Error;
    }
    // A session leaves before the single-picture defaults: settleMs stays -1 unless --settle-ms
    // was given, and outPath stays empty.
    if (options.session) {
        if (options.outDir.empty()) options.outDir = "session";
        return ParseOutcome::Run;
    }
    // Done here because palm and job are final only after the whole line is read. A given 0 is
    // kept.
    if (options.settleMs < 0) options.settleMs = DefaultSettleMs(options);
    if (options.outPath.empty())
        options.outPath = options.palm ? "klix_capture_palm.png"
                                       : "klix_capture_job" + std::to_string(options.job) + ".png";
    return ParseOutcome::Run;
}

// The palm is tested as well as the job because job keeps its default 1 for a palm: (true, 1)
// gives 2500, while (false, 1) gives 4000. Jobs 11 to 14 give 2500.
int DefaultSettleMs(bool palm, int job) { return !palm && job <= 10 ? 4000 : 2500; }

// Hands the two fields on, so the rule itself stands in one place.
int DefaultSettleMs(const CaptureOptions& options) { return DefaultSettleMs(options.palm, options.job); }
