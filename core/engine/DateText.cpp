/*
 * Parses and formats month-first US dates and turns them into day numbers counted from 30 December
 * 1899. ParseUsDate splits the text into numbers, at most one month name and ignorable weekday
 * names, stopping where a time begins, then assigns year, month and day from how many numbers
 * there are and how many digits each has. IsValidDate is the final gate and limits years to 100
 * through 9999; FormatUsShortDate and DayNumber check nothing themselves.
 */
#include "engine/DateText.h"

#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

#include "StringUtil.h"

namespace tw {
namespace {

constexpr const char* kMonths[] = {"january",   "february", "march",    "april",
                                   "may",       "june",     "july",     "august",
                                   "september", "october",  "november", "december"};
constexpr const char* kWeekdays[] = {"sunday",   "monday", "tuesday", "wednesday",
                                     "thursday", "friday", "saturday"};
constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// A word that names a month by its full name or its first three letters or more.
int MonthOf(const std::string& word) {
    if (word.size() < 3)
        return 0;
    for (int i = 0; i < 12; ++i) {
        std::string_view name = kMonths[i];
        if (word.size() <= name.size() && name.substr(0, word.size()) == word)
            return i + 1;
    }
    return 0;
}

bool IsWeekday(const std::string& word) {
    if (word.size() < 3)
        return false;
    for (const char* day : kWeekdays) {
        std::string_view name = day;
        if (word.size() <= name.size() && name.substr(0, word.size()) == word)
            return true;
    }
    return false;
}

// Two-digit years: 00-29 are 2000-2029, 30-99 are 1930-1999.
int FullYear(int value, size_t digits) {
    if (digits <= 2)
        return value < 30 ? 2000 + value : 1900 + value;
    return value;
}

struct Number {
    int value;
    size_t digits;
};

}  // namespace

bool IsValidDate(const CalendarDate& d) {
    return d.year >= kMinYear && d.year <= kMaxYear && d.month >= 1 && d.month <= 12 &&
           d.day >= 1 && d.day <= DaysInMonth(d.year, d.month);
}

bool ParseUsDate(std::string_view text, int currentYear, CalendarDate* date) {
    std::vector<Number> numbers;
    int month = 0;
    bool timeSeen = false;
    size_t i = 0;
    // Stops at the first sign of a time: a number followed by ':', or a 'T' after at least one
    // number; nothing after it is read.
    while (i < text.size() && !timeSeen) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c)) {
            size_t start = i;
            long value = 0;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
                value = value * 10 + (text[i] - '0');
                // Caps a number's value at 99999, so a long run of digits fails instead of
                // overflowing.
                if (value > 99999)
                    return false;
                ++i;
            }
            if (i < text.size() && text[i] == ':') {
                timeSeen = true;  // the time part starts with this number
                break;
            }
            numbers.push_back({static_cast<int>(value), i - start});
        } else if (std::isalpha(c)) {
            std::string word;
            while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
                word += ToLowerAscii(text[i++]);
            }
            // In "2012-03-07T10:00" the 'T' is a one-letter word that ends the date only after a
            // number; with no number before it, it is neither month nor weekday and fails.
            if (word == "t" && !numbers.empty()) {
                timeSeen = true;  // ISO date and time
            } else if (int m = MonthOf(word); m && !month) {
                month = m;
            } else if (!IsWeekday(word)) {
                return false;
            }
        } else if (c == '/' || c == '-' || c == '.' || c == ',' || c == ' ' || c == '\t') {
            ++i;
        } else {
            return false;
        }
    }
    CalendarDate d;
    if (month) {
        // The month is named; of the numbers, a four-digit one or one above 31 is the year.
        if (numbers.size() == 1) {
            d = {currentYear, month, numbers[0].value};
        } else if (numbers.size() == 2) {
            // "March 7, 2012" gives 7 then 2012, so the second is the year; "2012 Mar 7" has it
            // first.
            bool firstIsYear = numbers[0].digits > 2 || numbers[0].value > 31;
            const Number& y = firstIsYear ? numbers[0] : numbers[1];
            const Number& dd = firstIsYear ? numbers[1] : numbers[0];
            d = {FullYear(y.value, y.digits), month, dd.value};
        } else {
            return false;
        }
    } else if (numbers.size() == 3) {
        // A first number wider than two digits means year, month, day; otherwise month, day, year,
        // e.g. "03-07-12" is 7 March 2012.
        if (numbers[0].digits > 2) {
            d = {numbers[0].value, numbers[1].value, numbers[2].value};
        } else {
            d = {FullYear(numbers[2].value, numbers[2].digits), numbers[0].value, numbers[1].value};
            // Like the system's conversion, a first number that cannot be a month is the day.
            if (!IsValidDate(d) && numbers[0].value > 12)
                std::swap(d.month, d.day);
        }
    } else if (numbers.size() == 2) {
        // The second number as a year means month and year with day 1 ("3/2012" is 1 March 2012);
        // otherwise month and day in currentYear.
        if (numbers[1].digits > 2 || numbers[1].value > 31) {
            d = {FullYear(numbers[1].value, numbers[1].digits), numbers[0].value, 1};
        } else {
            d = {currentYear, numbers[0].value, numbers[1].value};
        }
    } else {
        return false;
    }
    if (!IsValidDate(d))
        return false;
    *date = d;
    return true;
}

std::string FormatUsShortDate(const CalendarDate& date) {
    char buffer[32];
    // The year is padded to four digits; 7 March 2012 gives "3/7/2012".
    std::snprintf(buffer, sizeof buffer, "%d/%d/%04d", date.month, date.day, date.year);
    return buffer;
}

long DayNumber(const CalendarDate& date) {
    // Days from the civil calendar's epoch, shifted so that 30 December 1899 is day 0.
    int y = date.year - (date.month <= 2 ? 1 : 0);
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long mp = (date.month + 9) % 12;
    long doy = (153 * mp + 2) / 5 + date.day - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long daysSince1970 = era * 146097 + doe - 719468;
    return daysSince1970 + 25569;
}

}  // namespace tw
