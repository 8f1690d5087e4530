#include "tstCorvexGridFixture.h"

#include "qsTestSupport.h"
#include "unGridCellColors.h"
#include "unInstallFontSubstitutes.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

// The grid asks its form for each cell's parameters; the form's handler colours the cells
// through the shipped colour rules, as the calculation book's handlers do.
class GridCellColors : public CorvexGridFixture
{
protected:
    void SetUp() override
    {
        CorvexGridFixture::SetUp();
        ASSERT_EQ(Colors.LoadDefineFile(QsTest::ProgramDataPath(QStringLiteral("系统数据/ColorDefine.xml"))), 0);
        Grid->OnGetCellParams = [this](QObject *, int ACol, int ARow, const QString &FieldName, TGridFont &AFont,
                                       QColor &Background) {
            TQsCellFacts facts;
            facts.TitleRow = ARow < Grid->TitleRows();
            facts.CurrentCell = ACol == Grid->Col() && ARow == Grid->Row();
            facts.FieldName = FieldName;
            ApplyGridCellColors(facts, AFont, Background, &Colors);
        };
    }

    TQsColorList Colors;
};

TEST_F(GridCellColors, TitleAndCurrentCellTakeTheirRules)
{
    TGridFont font = Grid->GridFont();
    QColor background = Qt::white;
    Grid->GetCellParams(colQty, 0, font, background);
    // "caption": BGC=15790320 (0xF0F0F0), bold 宋体 9.
    EXPECT_EQ(background, QColor(0xF0, 0xF0, 0xF0));
    EXPECT_TRUE(font.Font.bold());
    EXPECT_EQ(font.Font.family(), QStringLiteral("宋体"));

    Grid->SetCol(colQty);
    Grid->SetRow(2);
    font = Grid->GridFont();
    background = Qt::white;
    Grid->GetCellParams(colQty, 2, font, background);
    // "CurCell": BGC=8388608 (navy, written as 0x800000 in BGR), FGC=16777215 (white).
    EXPECT_EQ(background, QColor(0x00, 0x00, 0x80));
    EXPECT_EQ(font.Color, QColor(Qt::white));
    EXPECT_FALSE(font.Font.bold());

    // The grid paints with them without complaint.
    Window.resize(600, 300);
    Window.show();
    QImage image(Grid->viewport()->size(), QImage::Format_ARGB32);
    Grid->viewport()->render(&image);
    EXPECT_FALSE(image.isNull());
}

TEST_F(GridCellColors, WithoutARuleTheCellKeepsItsOwnColours)
{
    TQsColorList empty;
    TGridFont font = Grid->GridFont();
    QColor background = Qt::yellow;
    EXPECT_FALSE(ApplyGridCellColors(u"caption", font, background, &empty));
    EXPECT_EQ(background, QColor(Qt::yellow));
    EXPECT_FALSE(ApplyGridCellColors(u"NoSuchKind", font, background, &Colors));
    EXPECT_EQ(background, QColor(Qt::yellow));
}

// The Chinese face names of the rules are drawn with the installed stand-ins.
TEST_F(GridCellColors, RuleFontsAreDrawnWithTheirInstalledStandIns)
{
    TGridFont font = Grid->GridFont();
    QColor background = Qt::white;
    ASSERT_TRUE(ApplyGridCellColors(u"caption", font, background, &Colors));
    EXPECT_EQ(font.Font.family(), QStringLiteral("宋体"));
    // The first stand-in the machine has: AR PL UMing where scripts/setup installed it, Noto
    // Serif CJK SC on a default desktop.
    const QStringList standIns = QFont::substitutes(QStringLiteral("宋体"));
    EXPECT_EQ(standIns.value(0).compare(QStringLiteral("AR PL UMing CN"), Qt::CaseInsensitive), 0);
    const auto installed = std::find_if(standIns.cbegin(), standIns.cend(), [](const QString &Family) {
        return QFontDatabase::hasFamily(Family);
    });
    ASSERT_NE(installed, standIns.cend()) << standIns.join(u',').toStdString();
    EXPECT_EQ(QFontInfo(font.Font).family().compare(*installed, Qt::CaseInsensitive), 0)
        << QFontInfo(font.Font).family().toStdString() << " for " << installed->toStdString();
    // Installing again changes nothing.
    const QStringList before = QFont::substitutes(QStringLiteral("宋体"));
    InstallFontSubstitutes();
    EXPECT_EQ(QFont::substitutes(QStringLiteral("宋体")), before);
}

} // namespace
