// The inspector command's output: text lines and JSON objects.
#include "DemoScannerReport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using logic::DemoScan;

// Absent fields become dashes, so the line keeps its five tab-separated columns.
TEST(DemoReport, TextLineWithDashesForWhatIsMissing)
{
    // 1234567 / 1000 rounds down to 1234ko, and the map indices 0 and 1 come out as names joined
    // by a comma and a blank.
    EXPECT_EQ(logic::demoReportLine("d/a.ndm", 1234567, DemoScan{"pigmod", "1.4", {0, 1}}),
              "d/a.ndm\t1234ko\t1.4\tpigmod\tArea 22, The Ark");
    EXPECT_EQ(logic::demoReportLine("b.ndm", 999, DemoScan{}), "b.ndm\t0ko\t-\t-\t-");
}

TEST(DemoReport, JsonObjectWithNullForWhatIsMissing)
{
    // The object carries the exact byte count next to the rounded text: 1999 gives 1ko.
    EXPECT_EQ(logic::demoReportJson("d/a.ndm", 1999, DemoScan{"competition", "1.0", {4, 10}}),
              R"({"path":"d/a.ndm","size":1999,"sizeText":"1ko","version":"1.0","mod":"competition",)"
              R"("maps":["Outskirts","Volcano"]})");
    // Missing maps give an empty array, while a missing version or mod gives null.
    EXPECT_EQ(logic::demoReportJson("b.ndm", 0, DemoScan{}),
              R"({"path":"b.ndm","size":0,"sizeText":"0ko","version":null,"mod":null,"maps":[]})");
}

TEST(DemoReport, JsonStringEscapes)
{
    const struct {
        // A std::string, because one case holds a zero byte that would end a C string early.
        std::string text;
        const char* json;
    } cases[] = {
        {"plain", R"("plain")"},
        {"C:\\demos\\a \"b\".ndm", R"("C:\\demos\\a \"b\".ndm")"},
        {"tab\tnew\nline\rx", R"("tab\tnew\nline\rx")"},
        {std::string("nul\0x\x1f", 6), R"("nul\u0000x\u001f")"},
        {"d\xC3\xA9mo \xE2\x82\xAC \xF0\x9F\x8E\xAE", "\"d\xC3\xA9mo \xE2\x82\xAC \xF0\x9F\x8E\xAE\""},
        {"bad \xFF byte", R"("bad \ufffd byte")"},
        {"cut \xC3", R"("cut \ufffd")"},
        {"latin-1 \xE9t\xE9", R"("latin-1 \ufffdt\ufffd")"},
        {"overlong \xC0\xAF", R"("overlong \ufffd\ufffd")"},
        {"surrogate \xED\xA0\x80", R"("surrogate \ufffd\ufffd\ufffd")"},
        {"too high \xF4\x90\x80\x80", R"("too high \ufffd\ufffd\ufffd\ufffd")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logic::jsonString(c.text), c.json) << c.text;
}

} // namespace
