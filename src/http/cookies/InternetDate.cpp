/*
 * Turns the text of a cookie date into seconds since 1970 without the C library's time functions.
 * A cursor walks the text once; a leading word tells which of two field orders follows, and small
 * readers fill a shared set of parts, where a mismatch ends the parse. Date and time ranges are
 * checked only when all parts are in, because the day's limit depends on month and year. Then the
 * days are counted and the zone offset is taken off.
 */
#include "http/cookies/InternetDate.h"

#include <array>
#include <cstdint>
#include <limits>

#include "http/AsciiText.h"

namespace {

// RFC 6265 section 5.1.1 rejects years before 1601; there are no cookies
// from before the Gregorian calendar settled.
constexpr int EarliestYear = 1601;
// Two-digit years from this one up are 19xx, those below it 20xx: 70 gives 1970, 69 gives 2069.
constexpr int LatestTwoDigitYearOf1900s = 70;

constexpr std::array<std::string_view, 12> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> FullMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> DayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> FullDayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                          "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 4> GmtZoneNames = {"GMT", "UTC", "UT", "Z"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Walks the text left to right; every Read gives up without moving on a
// mismatch only where the grammar has an alternative.
class TDateCursor {
public:
  // The text is viewed, not copied, so it must outlive the cursor and the words ReadLetters
  // returns.
  explicit TDateCursor(std::string_view text) : FText(text) {}

  bool AtEnd() const { return FPos == FText.size(); }
  char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }

  // True when at least one blank or tab was passed.
  bool SkipBlanks() {
    const std::size_t start = FPos;
    while (!AtEnd() && (FText[FPos] == ' ' || FText[FPos] == '\t')) ++FPos;
    return FPos != start;
  }
  // Must not be asked for '\0': at the end Peek gives just that, and the position would move past
  // the end, where AtEnd no longer holds.
  bool Take(char c) {
    if (Peek() != c) return false;
    ++FPos;
    return true;
  }
  std::string_view ReadLetters() {
    const std::size_t start = FPos;
    while (!AtEnd() && IsLetter(FText[FPos])) ++FPos;
    return FText.substr(start, FPos - start);
  }
  // A run of digits; none when there are none or more than maxDigits.
  std::optional<int> ReadNumber(std::size_t maxDigits, std::size_t* digitCount = nullptr) {
    const std::size_t start = FPos;
    int value = 0;
    // Reads one digit beyond the limit, so that a run that is too long is refused instead of cut:
    // with a limit of 2, "1994" stops after "199", a count of 3, and gives none.
    while (!AtEnd() && IsDigit(FText[FPos]) && FPos - start < maxDigits + 1) {
      value = value * 10 + (FText[FPos] - '0');
      ++FPos;
    }
    const std::size_t count = FPos - start;
    if (count == 0 || count > maxDigits) return std::nullopt;
    if (digitCount) *digitCount = count;
    return value;
  }

private:
  std::string_view FText;
  std::size_t FPos = 0;
};

template <std::size_t N>
int IndexOfName(const std::array<std::string_view, N>& names, std::string_view word) {
  for (std::size_t i = 0; i < N; ++i) {
    if (SameAsciiLetters(names[i], word)) return static_cast<int>(i);
  }
  return -1;
}

// 1-based month, or 0 when the word names none.
int MonthOf(std::string_view word) {
  int index = IndexOfName(MonthNames, word);
  if (index < 0) index = IndexOfName(FullMonthNames, word);
  // "Nov" is at index 10 and gives 11; a word not found turns from -1 into 0.
  return index + 1;
}

bool IsDayName(std::string_view word) { return IndexOfName(DayNames, word) >= 0 || IndexOfName(FullDayNames, word) >= 0; }

struct TDateParts {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  // Seconds ahead of GMT, which ToTime subtracts; stays 0 for a named zone or none.
  int ZoneOffsetSeconds = 0;
};

// Between day, month and year: blanks, a dash, or a dash with blanks around.
bool ReadDateSeparator(TDateCursor& cursor) {
  const bool blanks = cursor.SkipBlanks();
  const bool dash = cursor.Take('-');
  if (dash) cursor.SkipBlanks();
  return blanks || dash;
}

bool ReadYear(TDateCursor& cursor, TDateParts& parts) {
  std::size_t digits = 0;
  // The digit count decides, not the value: "94" is 1994, while "0094" is the year 94, which
  // IsValid refuses.
  const auto year = cursor.ReadNumber(4, &digits);
  if (!year || (digits != 2 && digits != 4)) return false;
  parts.Year = digits == 4 ? *year : (*year >= LatestTwoDigitYearOf1900s ? 1900 + *year : 2000 + *year);
  return true;
}

bool ReadDay(TDateCursor& cursor, TDateParts& parts) {
  const auto day = cursor.ReadNumber(2);
  if (!day) return false;
  parts.Day = *day;
  return true;
}

bool ReadMonth(TDateCursor& cursor, TDateParts& parts) {
  parts.Month = MonthOf(cursor.ReadLetters());
  return parts.Month != 0;
}

bool ReadTimeOfDay(TDateCursor& cursor, TDateParts& parts) {
  // One digit is enough for each field, so "8:49:37" passes; a value such as 99 is left to
  // IsValid.
  const auto hour = cursor.ReadNumber(2);
  if (!hour || !cursor.Take(':')) return false;
  const auto minute = cursor.ReadNumber(2);
  if (!minute || !cursor.Take(':')) return false;
  const auto second = cursor.ReadNumber(2);
  if (!second) return false;
  parts.Hour = *hour;
  parts.Minute = *minute;
  parts.Second = *second;
  return true;
}

// An optional zone after the blanks that precede it.
bool ReadZone(TDateCursor& cursor, TDateParts& parts) {
  if (cursor.Peek() == '+' || cursor.Peek() == '-') {
    const int sign = cursor.Peek() == '-' ? -1 : 1;
    cursor.Take(cursor.Peek());
    std::size_t digits = 0;
    const auto hhmm = cursor.ReadNumber(4, &digits);
    if (!hhmm || digits != 4 || *hhmm % 100 > 59) return false;
    // -0530 gives -(5 * 3600 + 30 * 60) = -19800.
    parts.ZoneOffsetSeconds = sign * ((*hhmm / 100) * 3600 + (*hhmm % 100) * 60);
    return true;
  }
  const std::string_view word = cursor.ReadLetters();
  // No word counts as success with nothing read; the caller's check for the end of the text then
  // refuses whatever stands there.
  return word.empty() || IndexOfName(GmtZoneNames, word) >= 0;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The table starts at January, so the month must be 1 to 12; both field orders refuse month 0
  // before this is reached.
  return month == 2 && IsLeapYear(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

bool IsValid(const TDateParts& parts) {
  return parts.Year >= EarliestYear && parts.Day >= 1 && parts.Day <= DaysInMonth(parts.Year, parts.Month) &&
         parts.Hour <= 23 && parts.Minute <= 59 && parts.Second <= 59;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar
// (H. Hinnant's days_from_civil); no time zone or C library involved.
std::int64_t DaysSinceEpoch(int year, int month, int day) {
  // January and February count as the end of the year before, which puts the leap day last and
  // lets one formula give the month starts.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  // March is month 0 here: 6 November gives (153 * 8 + 2) / 5 + 6 - 1 = 250.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era is 400 years, or 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. 6
  // November 1994 gives 4 * 146097 + 144155 - 719468 = 9075.
  return era * 146097 + dayOfEra - 719468;
}

std::optional<std::time_t> ToTime(const TDateParts& parts) {
  const std::int64_t seconds = DaysSinceEpoch(parts.Year, parts.Month, parts.Day) * 86400 + parts.Hour * 3600 +
                               parts.Minute * 60 + parts.Second - parts.ZoneOffsetSeconds;
  // Matters where time_t is narrower than 64 bits: a far year would not survive the cast.
  if (seconds < std::numeric_limits<std::time_t>::min() || seconds > std::numeric_limits<std::time_t>::max())
    return std::nullopt;
  return static_cast<std::time_t>(seconds);
}

}  // namespace

std::optional<std::time_t> ParseInternetDate(std::string_view text) {
  TDateCursor cursor(text);
  TDateParts parts;
  cursor.SkipBlanks();

  // A leading word is a day name, or the month of the asctime form.
  std::string_view word = cursor.ReadLetters();
  if (!word.empty() && IsDayName(word)) {
    cursor.Take(',');
    cursor.SkipBlanks();
    word = cursor.ReadLetters();
  }

  if (word.empty()) {
    // day month year time [zone]
    if (!ReadDay(cursor, parts) || !ReadDateSeparator(cursor) || !ReadMonth(cursor, parts) ||
        !ReadDateSeparator(cursor) || !ReadYear(cursor, parts) || !cursor.SkipBlanks() ||
        !ReadTimeOfDay(cursor, parts))
      return std::nullopt;
  } else {
    // asctime: month day time year [zone]
    parts.Month = MonthOf(word);
    // SkipBlanks passes a whole run, so the padded day in "Nov  6" is read too.
    if (parts.Month == 0 || !cursor.SkipBlanks() || !ReadDay(cursor, parts) || !cursor.SkipBlanks() ||
        !ReadTimeOfDay(cursor, parts) || !cursor.SkipBlanks() || !ReadYear(cursor, parts))
      return std::nullopt;
  }
  const bool blanksBeforeZone = cursor.SkipBlanks();
  // Blanks must set the zone off, so "08:49:37GMT" is no date, while trailing blanks alone are
  // fine.
  if (!cursor.AtEnd() && (!blanksBeforeZone || !ReadZone(cursor, parts))) return std::nullopt;
  cursor.SkipBlanks();
  if (!cursor.AtEnd() || !IsValid(parts)) return std::nullopt;
  return ToTime(parts);
}
