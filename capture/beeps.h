// Success and error signals of a picture: the scanner's own beeper on model
// kind 4 when it answers, otherwise the computer's speaker. Each returns when
// its sound is over.
#pragma once

void beepOk();
void beepError();
