#include "common/record_reader.hpp"

#include <gtest/gtest.h>

using namespace zirta;

TEST(RecordReader, RecordContinuesAcrossLinesAndDropsTheRest) {
    auto r = reader_from_text("1 2.5\n3 trailing text\n4\n", "in.txt");
    std::int32_t a = 0, c = 0, d = 0;
    double b = 0;
    ASSERT_TRUE(r.read({a, b, c}));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2.5);
    EXPECT_EQ(c, 3);
    ASSERT_TRUE(r.read({d}));  // "trailing text" was dropped with the rest of line 2
    EXPECT_EQ(d, 4);
    EXPECT_TRUE(r.at_end());
}

TEST(RecordReader, SeparatorsQuotesExponentsRepeatsAndSlash) {
    struct Case { const char* text; double want[4]; std::int32_t count; };
    const Case cases[] = {
        {"1,2,3,4", {1, 2, 3, 4}, 4},
        {"1 , 2,\t3   4", {1, 2, 3, 4}, 4},
        {"1.5D2 -2d-1 3E0 4.", {150, -0.2, 3, 4}, 4},
        {"2*7 3*8", {7, 7, 8, 8}, 4},
        {"1 2 / 9 9", {1, 2, -1, -1}, 2},  // '/' ends the record; the rest keep their values
        {"1,,3,4", {1, -1, 3, 4}, 4},      // a null value leaves its target unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = reader_from_text(c.text);
        double v[4] = {-1, -1, -1, -1};
        ReadResult res = r.read({v[0], v[1], v[2], v[3]});
        ASSERT_TRUE(res);
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(v[k], c.want[k]);
    }
    auto q = reader_from_text("'a b, c' \"it''s\" plain 'x''y'");
    std::string s1, s2, s3;
    Text<4> t;
    ASSERT_TRUE(q.read({s1, s2, s3, t}));
    EXPECT_EQ(s1, "a b, c");
    EXPECT_EQ(s2, "it''s");
    EXPECT_EQ(s3, "plain");
    EXPECT_EQ(t.str(), "x'y ");
}

TEST(RecordReader, ShortRecordAndBadValueReportWhere) {
    auto r = reader_from_text("1 2\n3\n", "short.inp");
    double a, b, c, d;
    ReadResult res = r.read({a, b, c, d});
    EXPECT_EQ(res.status, ReadStatus::end_of_file);
    EXPECT_EQ(res.values_read, 3);
    EXPECT_EQ(res.file, "short.inp");
    EXPECT_EQ(res.line, 2);
    EXPECT_NE(res.describe().find("short.inp"), std::string::npos);

    auto bad = reader_from_text("1\n2 x3\n", "bad.inp");
    std::int32_t i = 0, j = 0, k = 0;
    res = bad.read({i, j, k});
    EXPECT_EQ(res.status, ReadStatus::bad_value);
    EXPECT_EQ(res.values_read, 2);
    EXPECT_EQ(res.line, 2);
    EXPECT_EQ(res.bad_text, "x3");

    auto notint = reader_from_text("2.5");
    EXPECT_EQ(notint.read({i}).status, ReadStatus::bad_value);
    auto notnum = reader_from_text("nan");
    EXPECT_EQ(notnum.read({a}).status, ReadStatus::bad_value);
}

// A record kept within its line: a short line stops there (the next line is the next record), the
// values beyond the record are counted, a '/' ends the record early, and a missing line is the end.
TEST(RecordReader, RecordWithinOneLine) {
    auto r = reader_from_text("1 2\n3 4 5\n6 7, 8 9\n1 /\n", "lines.met");
    double a = 0, b = 0, c = 0;
    std::vector<ReadTarget> t{a, b, c};
    ReadResult res = r.read_in_line(t);
    EXPECT_EQ(res.status, ReadStatus::short_line);
    EXPECT_EQ(res.values_read, 2);
    EXPECT_EQ(res.line, 1);
    res = r.read_in_line(t);
    EXPECT_TRUE(res);
    EXPECT_EQ(c, 5.0);
    EXPECT_EQ(res.values_after, 0);
    res = r.read_in_line(t);
    EXPECT_TRUE(res);
    EXPECT_EQ(c, 8.0);
    EXPECT_EQ(res.values_after, 1);
    EXPECT_EQ(res.line, 3);
    res = r.read_in_line(t);
    EXPECT_TRUE(res);
    EXPECT_EQ(res.values_read, 1);
    res = r.read_in_line(t);
    EXPECT_EQ(res.status, ReadStatus::end_of_file);
    EXPECT_EQ(res.values_read, 0);
}

TEST(RecordReader, AbsentFileReadsAsEmpty) {
    RecordReader r("/nonexistent/dir/file.inp");
    EXPECT_FALSE(r.exists());
    EXPECT_TRUE(r.at_end());
    double a;
    EXPECT_EQ(r.read({a}).status, ReadStatus::end_of_file);
    std::string line;
    EXPECT_FALSE(r.read_line(line));
}

TEST(RecordReader, LinesAndCarriageReturns) {
    auto r = reader_from_text("title\r\n5\r\n");
    std::string line;
    ASSERT_TRUE(r.read_line(line));
    EXPECT_EQ(line, "title");
    std::int32_t n = 0;
    ASSERT_TRUE(r.read({n}));
    EXPECT_EQ(n, 5);
}

TEST(FileNameRecord, TextBeforeTheFirstBang) {
    struct Case { std::string line, want; };
    const Case cases[] = {
        {"met.txt   ! the met file", "met.txt"},
        {"  dir/out.zrt! x ! y", "  dir/out.zrt"},
        {"no bang here", ""},
        {"! first column", ""},
        {"", ""},
        {std::string(600, 'a') + "!", ""},                    // the '!' lies beyond 512 characters
        {std::string(511, 'b') + "!", std::string(511, 'b')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        EXPECT_EQ(file_name_from_line(c.line), c.want);
    }
}
