// Table texts are filled by position and never read as printf formats, so a
// value or a text with a stray '%' cannot make the window read past its values.

#include "ui/resource_text.h"

#include <gtest/gtest.h>

namespace parcelock::test {
namespace {

TEST(FillTextTest, PlaceholdersTakeTheValuesInOrder)
{
    const struct {
        const char* name;
        QString pattern;
        std::initializer_list<QString> values;
        QString filled;
    } cases[] = {
        {"TwoTexts", "Fra %s til %s.", {"a", "b"}, "Fra a til b."},
        {"NumberAndText", "Minst %d feil. Tid: %s.", {"1", "2 sek"}, "Minst 1 feil. Tid: 2 sek."},
        {"ValueWithPlaceholders", "Filen %s finnes.", {"%s%d%n%%"}, "Filen %s%d%n%% finnes."},
        {"FewerValuesLeaveEmpty", "%s og %s og %s", {"a"}, "a og  og "},
        {"MoreValuesIgnored", "bare %s", {"a", "b"}, "bare a"},
        {"PercentSign", "100%% av %s", {"filen"}, "100% av filen"},
        {"OtherDirectiveKept", "%n %x %s", {"a"}, "%n %x a"},
        {"TrailingPercent", "slutt %", {}, "slutt %"},
        {"NoPlaceholders", "Ferdig.", {"a"}, "Ferdig."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FillText(c.pattern, c.values), c.filled);
    }
}

TEST(FillTextTest, TableTextWithNumbersAndUtf8)
{
    EXPECT_EQ(Fill(IDS_RECIPIENT_WEAK_KEY, 512), QStringLiteral("Svak nøkkel (512 bit)"));
    EXPECT_EQ(Fill(IDS_FINGERPRINT_TIP, std::string("ab cd")),
              QStringLiteral("Fingeravtrykk (SHA-256): ab cd"));
}

} // namespace
} // namespace parcelock::test
