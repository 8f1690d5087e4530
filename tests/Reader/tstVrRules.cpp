/*
 * Pins down the text rules of a reader: a zoom factor shown as a percentage, a zoom stepped or
 * typed, a page number typed, the page texts, the accepted file extensions and the file named by a
 * command line. Most tests run a table of inputs through one or two functions and compare the
 * answer with the row. Zoom is a factor here, so 1 stands for 100%. An answer carries a message,
 * which is empty when there is nothing to tell the user. The tests share no state and can run in
 * any order.
 */
#include "unVrRules.h"

#include <gtest/gtest.h>

namespace {

TEST(ReaderRules, ZoomText)
{
    // The percentage is rounded to the nearest whole number, not cut off: 0.333 is 33.3 and gives
    // 33%, 1.006 is 100.6 and gives 101%.
    const struct
    {
        double Zoom;
        const char *Text;
    } rows[] = {{1, "100%"}, {1.25, "125%"}, {0.25, "25%"}, {10, "1000%"}, {0.333, "33%"}, {1.006, "101%"}};
    for (const auto &row : rows)
        EXPECT_EQ(VrZoomText(row.Zoom), QString::fromUtf8(row.Text)) << row.Zoom;
}

TEST(ReaderRules, ZoomStepsStayWithin25And1000Percent)
{
    // Landing exactly on a limit is silent, going past it is not: 9.75 + 0.25 gives 10 without a
    // message, while 0.3 - 0.25 = 0.05 is raised to 0.25 and brings one.
    const struct
    {
        double Zoom, Delta, Result;
        const char *Message;
    } rows[] = {
        {1, 0.25, 1.25, ""},
        {9.75, 0.25, 10, ""},
        {10, 0.25, 10, "缩放比例不能大于1000%!"},
        {0.5, -0.25, 0.25, ""},
        {0.25, -0.25, 0.25, "缩放比例不能小于25%!"},
        {0.3, -0.25, 0.25, "缩放比例不能小于25%!"},
    };
    for (const auto &row : rows) {
        const TVrZoomAnswer answer = VrStepZoom(row.Zoom, row.Delta);
        // Changed is true even where the zoom stays at its limit, as for 10 + 0.25, so it does not
        // tell whether the number differs.
        EXPECT_TRUE(answer.Changed);
        EXPECT_DOUBLE_EQ(answer.Zoom, row.Result) << row.Zoom << " " << row.Delta;
        EXPECT_EQ(answer.Message, QString::fromUtf8(row.Message)) << row.Zoom << " " << row.Delta;
    }
}

struct ZoomTextRow
{
    const char *Text;
    bool Changed;
    // A factor, though Text is in percent. Rows with Changed false hold 0 here, which is not
    // compared.
    double Zoom;
    const char *Message;
};

TEST(ReaderRules, ZoomBoxChoiceAndEnter)
{
    // The percent sign may be missing. A number out of range is drawn to the nearer limit with a
    // message, but text that is no number changes nothing.
    const ZoomTextRow chosen[] = {
        {"150%", true, 1.5, ""},
        {"300", true, 3, ""},
        {"20%", true, 0.25, "缩放比例不能小于25%!"},
        {"1200%", true, 10, "缩放比例不能大于1000%!"},
        {"abc", false, 0, "缩放比例只能在25%到1000%之间!"},
    };
    for (const ZoomTextRow &row : chosen) {
        const TVrZoomAnswer answer = VrApplyZoomText(QString::fromUtf8(row.Text));
        EXPECT_EQ(answer.Changed, row.Changed) << row.Text;
        if (row.Changed)
            EXPECT_DOUBLE_EQ(answer.Zoom, row.Zoom) << row.Text;
        EXPECT_EQ(answer.Message, QString::fromUtf8(row.Message)) << row.Text;
    }
    // Enter also takes a percent sign in front, so %75 gives 0.75, and it answers text that is no
    // number with another message than a choice from the list does.
    const ZoomTextRow entered[] = {
        {"300", true, 3, ""},
        {"300%", true, 3, ""},
        {"20", true, 0.25, "缩放比例不能小于25%!"},
        {"5000", true, 10, "缩放比例不能大于1000%!"},
        {"%75", true, 0.75, ""},
        {"大", false, 0, "请输入25到1000的数字!"},
        {"", false, 0, "请输入25到1000的数字!"},
        {"100%", false, 0, ""}, // the zoom shown already
    };
    for (const ZoomTextRow &row : entered) {
        const TVrZoomAnswer answer = VrZoomBoxEnter(QString::fromUtf8(row.Text), QStringLiteral("100%"));
        EXPECT_EQ(answer.Changed, row.Changed) << row.Text;
        if (row.Changed)
            EXPECT_DOUBLE_EQ(answer.Zoom, row.Zoom) << row.Text;
        EXPECT_EQ(answer.Message, QString::fromUtf8(row.Message)) << row.Text;
    }
}

TEST(ReaderRules, PageBox)
{
    // Page 0 in an answer means that no page was understood. A typed 0 is a number out of range
    // instead, so it gives page 1 with a message.
    const struct
    {
        const char *Text;
        int Page;
        const char *Message;
    } rows[] = {
        {"3", 3, ""},
        {"12", 12, ""},
        {" 5 ", 5, ""},
        {"13", 12, "页码不能大于12!"},
        {"0", 1, "页码不能小于1!"},
        {"-4", 1, "页码不能小于1!"},
        {"2.5", 0, "页码必需是1到12之间的整数!"},
        {"x", 0, "页码必需是1到12之间的整数!"},
        {"", 0, "页码必需是1到12之间的整数!"},
    };
    for (const auto &row : rows) {
        const TVrPageAnswer answer = VrPageBoxEnter(QString::fromUtf8(row.Text), 12);
        EXPECT_EQ(answer.Page, row.Page) << row.Text;
        EXPECT_EQ(answer.Message, QString::fromUtf8(row.Message)) << row.Text;
    }
}

TEST(ReaderRules, StatusAndPageTexts)
{
    EXPECT_EQ(VrStatusText(3, 12), QStringLiteral("第 3 页/共 12页"));
    EXPECT_EQ(VrStatusText(0, 0), QString());
    EXPECT_EQ(VrPageBoxText(3, 12), QStringLiteral("3"));
    EXPECT_EQ(VrPageBoxText(0, 0), QString());
}

TEST(ReaderRules, ExtensionsAndTheCommandLine)
{
    // The comparison minds capitals, and a path without an extension passes. The dot in the folder
    // a.b does not count as one, and of several extensions the last decides.
    const struct
    {
        const char *Path;
        bool Accepted;
    } files[] = {{"/tmp/计算书.vpx", true},  {"/tmp/计算书.VPX", false}, {"/tmp/计算书", true},
                 {"/tmp/a.b/计算书", true}, {"/tmp/计算书.pdf", false}, {"/tmp/计算书.vpx.bak", false}};
    for (const auto &row : files)
        EXPECT_EQ(VrExtensionAccepted(QString::fromUtf8(row.Path)), row.Accepted) << row.Path;

    // The arguments after the program are joined with a space, which mends an unquoted path that
    // was split at its blank. Outer blanks and a pair of quotes then go, but a single quote mark
    // stays as it is.
    const struct
    {
        QStringList Arguments;
        const char *File;
    } lines[] = {
        {{"/opt/Vistrel"}, ""},
        {{"/opt/Vistrel", "/tmp/书.vpx"}, "/tmp/书.vpx"},
        {{"/opt/Vistrel", "/tmp/my", "reports/书.vpx"}, "/tmp/my reports/书.vpx"},
        {{"/opt/Vistrel", "\"/tmp/my reports/书.vpx\""}, "/tmp/my reports/书.vpx"},
        {{"/opt/Vistrel", "  /tmp/书.vpx  "}, "/tmp/书.vpx"},
        {{"/opt/Vistrel", "\""}, "\""},
    };
    for (const auto &row : lines)
        EXPECT_EQ(VrCommandLineFile(row.Arguments), QString::fromUtf8(row.File)) << row.Arguments.join('|').toStdString();
}

} // namespace
