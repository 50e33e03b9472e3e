#pragma once
// What twcmd prints: text as it comes, and whole lines flushed at once so a script reading the
// output sees each line when it is written.
#include <cstdio>
#include <string>

inline void Out(const std::string& text) {
    std::fputs(text.c_str(), stdout);
}
inline void LineEnd() {
    std::fputs("\n", stdout);
    std::fflush(stdout);
}
inline void OutLine(const std::string& text) {
    Out(text);
    LineEnd();
}
