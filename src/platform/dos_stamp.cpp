// DOS date and time words from and to host time (local time).
#include <time.h>

#include "platform/dos.h"

// Packs local time into the two words; odd seconds round down, so 13:45:31 stores 15 and reads
// back as 13:45:30.
void dos_stamp_from_time(int64_t seconds, uint16_t* date, uint16_t* time) {
  time_t t = (time_t)seconds;
  struct tm tm;
  if (!localtime_r(&t, &tm) || tm.tm_year + 1900 < 1980) {
    *date = (0 << 9) | (1 << 5) | 1;
    *time = 0;
    return;
  }
  // The year field has seven bits, so 1980 + 127 = 2107 is the last year; later times clamp to its
  // final two-second step.
  if (tm.tm_year + 1900 > 2107) {
    *date = (uint16_t)((127 << 9) | (12 << 5) | 31);
    *time = (uint16_t)((23 << 11) | (59 << 5) | 29);
    return;
  }
  *date = (uint16_t)(((tm.tm_year + 1900 - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = (uint16_t)((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

int dos_stamp_to_time(uint16_t date, uint16_t time, int64_t* seconds) {
  int year = 1980 + (date >> 9), month = (date >> 5) & 15, day = date & 31;
  int hour = time >> 11, minute = (time >> 5) & 63, second = (time & 31) * 2;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be in range before it indexes kDays.
  if (month < 1 || month > 12 || day < 1) return 0;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  // Seconds fields 30 and 31 decode to 60 and 62 and are refused.
  if (day > days || hour > 23 || minute > 59 || second > 58) return 0;
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Leaves it to mktime to work out whether daylight saving applies then.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  if (t == (time_t)-1) return 0;
  *seconds = (int64_t)t;
  return 1;
}
