/*
 * Turns a slash-separated subject and two points in time into a call to
 * MakeCertificateValidBetween, and computes such points from calendar days by arithmetic alone,
 * without the local time zone.
 */
#include "dated_certificate.h"

#include <stdexcept>
#include <vector>

namespace parcelock::test {
namespace {

// "/CN=Kari/O=Bank" as {"CN=Kari", "O=Bank"}.
std::vector<std::string> NameParts(const std::string& subject)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while ((start = subject.find('/', start)) != std::string::npos) {
        const std::size_t end = subject.find('/', start + 1);
        // For the last part `end` is npos, so substr takes the rest and the next find ends the
        // loop.
        parts.push_back(
            subject.substr(start + 1, end == std::string::npos ? end : end - start - 1));
        start = end;
    }
    if (parts.empty())
        throw std::runtime_error("subject without parts: " + subject);
    return parts;
}

} // namespace

std::int64_t NoonUtc(int year, int month, int day)
{
    // Days from civil (proleptic Gregorian), after H. Hinnant.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1 January 1970 y is 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 -
    // 719468 gives day 0, so the result is 43200.
    const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
    return days * 86400 + 12 * 3600;
}

TestCertificate MakeDatedCertificate(const fs::path& folder, const std::string& stem,
                                     const std::string& subject,
                                     const std::string& issuerCommonName, std::int64_t notBefore,
                                     std::int64_t notAfter, KeyKind kind)
{
    return MakeCertificateValidBetween(folder, stem, notBefore, notAfter, NameParts(subject), kind,
                                       {"CN=" + issuerCommonName});
}

} // namespace parcelock::test
