// A headless run has no operator to close KLIX_PD's guidance message box:
// while a TBoxWatch lives, every message box that this thread opens is
// reported (caption and text) and closed with OK.
#pragma once
#include <windows.h>

#include <string>

class TBoxWatch {
public:
    TBoxWatch();
    ~TBoxWatch();
    TBoxWatch(const TBoxWatch&) = delete;
    TBoxWatch& operator=(const TBoxWatch&) = delete;

    // Boxes seen since the last call; their caption and text (UTF-8) go to
    // `lastCaption` / `lastText`.
    int TakeCount();
    std::string lastCaption;
    std::string lastText;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK FHook;
    int FCount = 0;
};

std::string Utf8(const std::wstring& text);
