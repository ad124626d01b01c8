/*
 * Turns subfile records into the texts of the list's eleven columns, and orders two records for a
 * sort. Column indexes run 0..10 in FormatCell and in the title and alignment tables.
 * CompareRecords takes the column plus one, signed for the direction, so a key of 0 orders
 * nothing. Names and methods compare without ASCII case. Dates compare by a day count computed
 * here, with no time zone applied.
 */
#include "intl.h"
#include "naming.h"

#include <cstdio>
#include <cstdlib>

namespace plovik {

const char *const kColumnTitles[kColumns] = {
    N_("Fn"), N_("Ft"), N_("Fm"), N_("Date"), N_("Recfm"), N_("Lrecl"), N_("Compressed"), N_("Uncompressed"),
    N_("V.R"), N_("Method"), N_("Type")};

// Right alignment for the numeric columns 5 to 7: record length, compressed size and uncompressed
// size.
const bool kColumnRight[kColumns] = {false, false, false, false, false, true, true, true, false, false, false};

// The texts are the English msgids, not yet passed through Tr.
const char *TypeText(int type) {
    switch (type) {
    case VMA_TYPE_UNKNOWN: return N_("Unknown");
    case VMA_TYPE_TEXT: return N_("Text");
    case VMA_TYPE_BINARY: return N_("Binary");
    default: return "";
    }
}

std::string FormatCell(const subfile *r, int column) {
    char buf[64];
    switch (column) {
    case 0: return r->fn;
    case 1: return r->ft;
    case 2: return r->fm;
    case 3:
        // Year 2021, month 3, day 7 and time 9:05:00 give "2021/03/07 09:05:00".
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", (int)r->year, r->month, r->day, r->hour,
                      r->minute, r->second);
        return buf;
    case 4: return std::string(1, r->recfm);
    case 5: std::snprintf(buf, sizeof buf, "%u", (unsigned)r->lrecl); return buf;
    case 6: std::snprintf(buf, sizeof buf, "%lld", (long long)r->compressed); return buf;
    case 7: std::snprintf(buf, sizeof buf, "%lld", (long long)r->uncompressed); return buf;
    case 8: std::snprintf(buf, sizeof buf, "%d.%d", r->version, r->release); return buf;
    case 9: return r->method;
    case 10: return TypeText(r->type);
    default: return std::string();
    }
}

// Byte-wise comparison ignoring ASCII letter case, like strcasecmp in the
// C locale.
static int CaseCompare(const char *a, const char *b) {
    for (;; ++a, ++b) {
        int ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z') ca += 32;
        if (cb >= 'A' && cb <= 'Z') cb += 32;
        // A shorter string ends first, because its 0 differs from the other's byte: "AB" against
        // "abc" ends on 0 - 'c', which is negative.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

// Days since 1970-01-01 of the proleptic Gregorian date y-m-1.
static long long DaysFromCivil(long long y, unsigned m) {
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Traced for 1970-01: y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, so 4 * 146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Seconds of a record's local wall-clock time; a day beyond the month's end
// rolls into the next month, as mktime normalises it.
static long long WallClock(const subfile *r) {
    unsigned m = r->month >= 1 && r->month <= 12 ? r->month : 1;
    // The day is not checked against the month's length, so February 30 of a common year lands on
    // March 2, and day 0 on the last day of the month before.
    long long days = DaysFromCivil(r->year, m) + (long long)r->day - 1;
    return days * 86400 + r->hour * 3600LL + r->minute * 60LL + r->second;
}

// Compares instead of subtracting, so 64-bit sizes and second counts give -1, 0 or 1 without
// overflowing an int.
template <class T> static int Sign(T a, T b) { return a < b ? -1 : a > b ? 1 : 0; }

int CompareRecords(const subfile *a, const subfile *b, long key) {
    int r;
    // The key's sign only picks the direction; its absolute value is the column plus one.
    switch (std::labs(key)) {
    case 1: r = CaseCompare(a->fn, b->fn); break;
    case 2: r = CaseCompare(a->ft, b->ft); break;
    case 3: r = CaseCompare(a->fm, b->fm); break;
    case 4: r = Sign(WallClock(a), WallClock(b)); break;
    // The cast to unsigned char sorts a byte above 127 after the ASCII ones, whatever the
    // signedness of char.
    case 5: r = Sign((unsigned char)a->recfm, (unsigned char)b->recfm); break;
    case 6: r = Sign(a->lrecl, b->lrecl); break;
    case 7: r = Sign(a->compressed, b->compressed); break;
    case 8: r = Sign(a->uncompressed, b->uncompressed); break;
    // The version weighs 256 times the release: 2.1 against 1.9 gives 256 - 8 = 248, so 2.1 sorts
    // after 1.9.
    case 9: r = (a->version - b->version) * 256 + (a->release - b->release); break;
    case 10: r = CaseCompare(a->method, b->method); break;
    case 11: r = Sign(a->type, b->type); break;
    default: return 0;
    }
    return key < 0 ? -r : r;
}

}  // namespace plovik
