#include "sheet_labels.h"

namespace {

struct Heading {
    const char* korean;
    const char* english;
};

// In the order of SheetRow.
const Heading kHeadings[kSheetRows] = {
    {"회전지문 - 오른손", "ROLLED IMPRESSIONS - RIGHT HAND"},
    {"회전지문 - 왼손", "ROLLED IMPRESSIONS - LEFT HAND"},
    {"평면지문 - 왼손 네 손가락, 왼손 엄지, 오른손 엄지, 오른손 네 손가락",
     "PLAIN IMPRESSIONS - LEFT FOUR FINGERS, LEFT THUMB, RIGHT THUMB, RIGHT FOUR FINGERS"},
    {"장문 - 오른손, 왼손", "PALMS - RIGHT, LEFT"},
};

// "한국어" or "한국어 (English)".
std::string Both(const std::string& korean, const std::string& english, bool withEnglish) {
    return withEnglish ? korean + " (" + english + ")" : korean;
}

std::string N(int n) { return std::to_string(n); }

}  // namespace

SheetTexts SessionSheetTexts(bool english, const std::string& scanner, const std::string& when,
                             const SheetCounts& c, int minRolledWidth) {
    SheetTexts t;
    t.title = Both("KLIX 지문 채취", "KLIX booking session", english) + (scanner.empty() ? "" : "  -  " + scanner) +
              "  -  " + when;
    t.lines.push_back(
        Both("채취 " + N(c.taken) + " / " + N(c.chosen) + ", 통과 " + N(c.passed) + ", 다시 확인 " + N(c.flagged),
             "taken " + N(c.taken) + " of " + N(c.chosen) + ", passed " + N(c.passed) + ", to look at again " +
                 N(c.flagged),
             english));
    t.lines.push_back(Both("크기: 결과 영상의 화소 수 (500 ppi), 시트의 지문은 모두 실물의 1/2 (250 ppi)",
                           "size: the result image in pixels at 500 ppi; every print here at half size, 250 ppi",
                           english));
    t.lines.push_back(Both("품질: 스캐너 라이브러리의 평가, 1 최상 ~ 5 최하",
                           "quality: the scanner library's score, 1 best to 5 worst", english));
    const std::string narrow = minRolledWidth > 0 ? ", 폭 " + N(minRolledWidth) + " px 미만의 회전지문" : "";
    const std::string narrowEnglish =
        minRolledWidth > 0 ? ", a rolled print narrower than " + N(minRolledWidth) + " px" : "";
    t.lines.push_back(Both("다시 확인 (굵은 테두리): 품질 4, 5 또는 점수 없음" + narrow + ", 빈 영상",
                           "look again (heavy frame): quality 4, 5 or none" + narrowEnglish + ", a blank image",
                           english));
    for (int i = 0; i < kSheetRows; ++i) t.headings[i] = Both(kHeadings[i].korean, kHeadings[i].english, english);
    return t;
}

SheetItem SessionSheetItem(const SessionJob& job, const JobRecord& r, bool english) {
    SheetItem item;
    item.row = job.row;
    item.column = job.column;
    item.hand = job.hand;
    item.image = r.taken ? &r.image : nullptr;
    item.badge = job.hand == Hand::Right ? (english ? "우 R" : "우") : (english ? "좌 L" : "좌");
    item.caption = (IsPalm(job) ? std::string() : std::string(job.id) + "  ") + Both(job.korean, job.finger, english);
    const std::string how = english ? std::string(KoreanHow(job)) + " " + job.how : KoreanHow(job);
    const OutcomeWords& words = WordsOf(r.outcome);
    if (r.taken) {
        item.detail = how + "   " + N(r.image.width) + " x " + N(r.image.height) + "   " +
                      (english ? "품질 quality " : "품질 ") + (r.quality ? N(r.quality) : "-");
        item.flagged = !r.review.Passed();
        // The legend below the title says what "다시 확인" is in English.
        item.note = item.flagged ? "다시 확인: " + Both(r.review.KoreanText(), r.review.Text(), english)
                                 : Both("통과", "pass", english);
    } else {
        item.detail = how + "   " + Both(words.korean, words.english, english) + (r.run ? " " + N(r.result) : "");
    }
    item.emptyText = r.run ? Both("영상 없음", "no image", english) : Both(words.korean, words.english, english);
    return item;
}
