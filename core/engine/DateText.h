#pragma once
// Dates as the system's US-English conventions write and read them (month first), and their
// day numbers counted from the zero date, 30 December 1899.
#include <string>
#include <string_view>

namespace tw {

struct CalendarDate {
    int year = 0, month = 0, day = 0;
};

// Reads the date part of a text: "3/7/2012", "03-07-12", "2012-03-07", "March 7, 2012",
// "7 Mar 2012", optionally followed by a time. A text with month and day only takes
// `currentYear`. False for anything that is not a valid calendar date.
bool ParseUsDate(std::string_view text, int currentYear, CalendarDate* date);
// "M/D/YYYY" without leading zeros.
std::string FormatUsShortDate(const CalendarDate& date);
// Days since 30 December 1899 (negative before it).
long DayNumber(const CalendarDate& date);
bool IsValidDate(const CalendarDate& date);

}  // namespace tw
