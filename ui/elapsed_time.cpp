/*
 * Formats a duration with a precision that falls as it grows, and reads the steady clock as a
 * 32-bit millisecond count whose differences can be passed to the formatter.
 */
#include "elapsed_time.h"

#include <QCoreApplication>

#include <charconv>
#include <chrono>
#include <cmath>

namespace parcelock {

namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(ElapsedTime)
};

// printf's "%.Nf" without its dependence on the C locale.
QString Fixed(double value, int decimals)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // to_chars writes no closing NUL, so the length has to come from the end pointer it returns.
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

QString FormatElapsedTime(std::uint32_t milliseconds)
{
    const double seconds = static_cast<double>(milliseconds) / 1000.0;
    if (seconds < 10) {
        return Text::tr("%1 sek").arg(Fixed(seconds, 2));
    }
    if (seconds < 60) {
        return Text::tr("%1 sek").arg(Fixed(seconds, 0));
    }
    // Rounded once, before the split, so the seconds never read 60.
    const long long whole = std::llround(seconds);
    // 119600 ms is rounded to 120 and reads "2:00 min"; split before rounding, it would have come
    // out as 1 minute and 60 seconds.
    return Text::tr("%1:%2 min")
        .arg(QString::number(whole / 60),
             QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0')));
}

std::uint32_t TickCount()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the count modulo 2^32, which wraps after about 49.7 days. Unsigned
    // subtraction still works there: 5 - 4294967290 is 11.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

} // namespace parcelock
