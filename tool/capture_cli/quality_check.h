// The quality score of each picture, from the scanner library's estimate
// (KLIX_GetNFIQScore, 1 best to 5 worst). The estimate is a call on an open
// scanner; KLIX_PD holds the scanner for the whole session, so the pictures
// are scored afterwards, after NTGTEN_MAIN_Exit, through a scanner opened
// here with KLIXu and closed again (the caller unloads KLIXu's scanner
// library when it no longer needs it).
#pragma once
#include <string>
#include <vector>

#include "grey_image.h"

struct QualityCheck {
    bool opened = false;
    std::string scanner;          // product and serial, when readable
    std::vector<int> scores;      // one per image; 0 when there is none
};

// `images` may hold null or empty entries (pictures not taken): no score.
QualityCheck ScorePictures(const std::vector<const GreyImage*>& images);
