// An event of the scanner library arriving at one of KLIXu's event
// functions: with the recording on, its line is written first (with the
// rows of its images where RECORDIMAGES says so) and, while the scope
// lives, the calls this thread makes are marked as made inside it.
#pragma once
#include <tuple>
#include <type_traits>
#include <utility>

#include "recorded_words.h"
#include "recorder.h"

namespace recorder {

// Keeps the rows of an image as part `part` of the event at `eventLine`.
void KeepRows(int eventLine, int part, const IBSU_ScanImage& image);
// Whether the rows of event `event`'s images are kept.
bool KeepsRowsOf(int event);

template <std::size_t I, typename Tuple>
void KeepImageWord(int line, const char* kinds, const Tuple& words, int* part) {
    using T = std::decay_t<std::tuple_element_t<I, Tuple>>;
    if constexpr (std::is_same<T, IBSU_ScanImage>::value) {
        KeepRows(line, (*part)++, std::get<I>(words));
    } else if constexpr (std::is_same<T, const IBSU_ScanImage*>::value) {
        if (rec::KindAt(kinds, static_cast<int>(I)).letter != 'S' || I == 0) return;
        const long long count = NumberAt<I - 1>(words);
        const IBSU_ScanImage* segments = std::get<I>(words);
        if (count <= 0 || count > 64 || !segments) return;
        for (long long k = 0; k < count; ++k) KeepRows(line, (*part)++, segments[k]);
    }
}

template <typename Tuple, std::size_t... I>
void KeepImages(int line, const char* kinds, const Tuple& words, std::index_sequence<I...>) {
    int part = 0;
    (KeepImageWord<I>(line, kinds, words, &part), ...);
}

class TRecordedEvent {
public:
    template <typename... Words>
    TRecordedEvent(int event, const Words&... words) {
        if (!On()) return;
        FActive = true;
        FOuter = CurrentEventLine();
        int line = 0;
        try {
            const char* kinds = rec::EventKindsOf(event);
            const std::tuple<Words...> tuple(words...);
            line = WriteEvent(event, InsText(kinds ? kinds : "", tuple, std::index_sequence_for<Words...>{}));
            if (line && KeepsRowsOf(event)) KeepImages(line, kinds ? kinds : "", tuple, std::index_sequence_for<Words...>{});
        } catch (...) {
        }
        // A line not written still marks the calls as made inside an event.
        SetCurrentEventLine(line ? line : -1);
    }
    ~TRecordedEvent() {
        if (FActive) SetCurrentEventLine(FOuter);
    }
    TRecordedEvent(const TRecordedEvent&) = delete;
    TRecordedEvent& operator=(const TRecordedEvent&) = delete;

private:
    bool FActive = false;
    int FOuter = 0;
};

}  // namespace recorder
