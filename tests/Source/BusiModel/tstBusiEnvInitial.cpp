#include "unBusiEnvInitial.h"
#include "unOptionList.h"

#include "gloQsConst.h"
#include "tstValueScope.h"
#include "unCalcObj.h"
#include "unEnCryption.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unQsError.h"
#include "unQsFuncExprCalcObj.h"

#include <gtest/gtest.h>

namespace {

using BusiGlobalTest::TValueScope;

// Every test starts with no business unit set up, and leaves the units as it found them.
class BusiStartUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FWasUp = GlobalCalcObj != nullptr;
        FreeBusiUnits();
    }
    void TearDown() override
    {
        FreeBusiEnv();
        FreeBusiUnits();
        if (FWasUp)
            InitBusiUnits();
    }

    static void ExpectNoGlobals()
    {
        EXPECT_EQ(GlobalCalcObj, nullptr);
        EXPECT_EQ(NameValueCalcObj, nullptr);
        EXPECT_EQ(GlobalEnCryption, nullptr);
        EXPECT_EQ(DisplayTextCipher, nullptr);
        EXPECT_EQ(TenderListCipher, nullptr);
        EXPECT_TRUE(ProgramFolder.isEmpty());
        EXPECT_TRUE(TempFolder.isEmpty());
        EXPECT_TRUE(CurrentLibraryName.isEmpty());
    }

    TScriptedMessageService FMessages;

private:
    bool FWasUp = false;
};

} // namespace

TEST_F(BusiStartUp, UnitsComeUpInOrderAndGoDownWithoutTrace)
{
    ExpectNoGlobals();
    InitBusiUnits();
    ASSERT_NE(GlobalCalcObj, nullptr);
    ASSERT_NE(NameValueCalcObj, nullptr);
    EXPECT_NE(NameValueCalcObj, GlobalCalcObj);
    EXPECT_FALSE(GlobalCalcObj->StripRemarks());
    EXPECT_TRUE(NameValueCalcObj->StripRemarks());
    EXPECT_EQ(GlobalCalcObj->RecordedVars(), nullptr);
    EXPECT_NE(NameValueCalcObj->RecordedVars(), nullptr);
    EXPECT_NE(GlobalEnCryption, nullptr);
    EXPECT_NE(DisplayTextCipher, nullptr);
    EXPECT_NE(TenderListCipher, nullptr);
    EXPECT_FALSE(DispSubSpecSumExpr);
    EXPECT_TRUE(RememberCheckState);
    EXPECT_TRUE(EncryptProjectFile);
    EXPECT_TRUE(CompressProjectFile);

    // A second start-up keeps what is there.
    TCalcObj *const calc = GlobalCalcObj;
    TCalcObj *const recorder = NameValueCalcObj;
    InitBusiUnits();
    EXPECT_EQ(GlobalCalcObj, calc);
    EXPECT_EQ(NameValueCalcObj, recorder);

    // The option list lives from the environment's start-up to its shut-down only.
    EXPECT_EQ(GlobalOptionList, nullptr);
    InitBusiEnv();
    EXPECT_NE(GlobalOptionList, nullptr);
    CurrentLibraryName = QStringLiteral("13清单定额库");
    FreeBusiEnv();
    EXPECT_EQ(GlobalOptionList, nullptr);
    FreeBusiUnits();
    ExpectNoGlobals();

    // And the whole round can run again.
    InitBusiUnits();
    EXPECT_NE(NameValueCalcObj, nullptr);
    EXPECT_FALSE(GlobalCalcObj->StripRemarks());
    FreeBusiUnits();
    ExpectNoGlobals();
    EXPECT_TRUE(FMessages.Texts().isEmpty()) << qPrintable(FMessages.Texts().join(u'\n'));
}

TEST_F(BusiStartUp, ConstantsNeedTheCalculatorFirst)
{
    EXPECT_THROW(InitQsConstUnit(), EAssertionFailed);
    EXPECT_EQ(NameValueCalcObj, nullptr);
}

TEST_F(BusiStartUp, RemarksAndRecordedVariables)
{
    InitBusiUnits();
    TValueScope scope{{QStringLiteral("A"), 2}, {QStringLiteral("B"), 3}};
    double value = 0;

    // The recording calculator removes brace remarks itself and lists each variable once.
    EXPECT_EQ(NameValueCalcObj->Calc(&scope, QStringLiteral("[A]*[B]{长×宽}+[A]"), value), 0);
    EXPECT_EQ(value, 8);
    ASSERT_NE(NameValueCalcObj->RecordedVars(), nullptr);
    EXPECT_EQ(*NameValueCalcObj->RecordedVars(), (QStringList{QStringLiteral("A=2"), QStringLiteral("B=3")}));

    // The global calculator leaves braces to the expressions, which remove remarks in their
    // own bracket style first: a brace left in the text is an expression error.
    EXPECT_EQ(GlobalCalcObj->Calc(&scope, QStringLiteral("[A]*[B]"), value), 0);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(GlobalCalcObj->Calc(&scope, QStringLiteral("[A]*[B]{长×宽}"), value), -1);
}

TEST_F(BusiStartUp, EnvironmentSetsThePathVariables)
{
    InitBusiUnits();
    InitBusiEnv();
    EXPECT_EQ(ProgramFolder, IncludeTrailingSlash(DetectProgramFolder()));
    EXPECT_TRUE(ProgramFolder.endsWith(u'/'));
    EXPECT_EQ(TempFolder, PrivateTempFolder());
    EXPECT_TRUE(TempFolder.endsWith(u'/'));
    EXPECT_EQ(SystemDataFilePath(SettingsFileName),
              ProgramFolder + QStringLiteral("系统数据/Tabulum2009.stb"));

    // The environment hooks nothing: the extra functions wait for the main window.
    EXPECT_FALSE(GlobalCalcObj->OnGetFuncParamCount);
    EXPECT_FALSE(GlobalCalcObj->OnCalcFunc);
    HookExtraExprFunctions(GlobalCalcObj);
    double value = 0;
    EXPECT_EQ(GlobalCalcObj->Calc(nullptr, QStringLiteral("_POWER(2,3)"), value), 0);
    EXPECT_EQ(value, 8);
    EXPECT_FALSE(NameValueCalcObj->OnGetFuncParamCount);
    EXPECT_FALSE(NameValueCalcObj->OnCalcFunc);
}

TEST(SysDefSwitches, OnExactlyForTheYesText)
{
    const struct
    {
        const char *dispSubSpecSumExpr;
        const char *rememberCheckState;
        bool disp;
        bool remember;
    } rows[] = {
        {"是", "是", true, true},
        {"否", "否", false, false},
        {"是", "", true, false},
        {"", "是", false, true},
        {" 是", "是 ", false, false},
        {"True", "1", false, false},
    };
    const bool savedDisp = DispSubSpecSumExpr;
    const bool savedRemember = RememberCheckState;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.dispSubSpecSumExpr);
        ApplySysDefSwitches(QString::fromUtf8(row.dispSubSpecSumExpr), QString::fromUtf8(row.rememberCheckState));
        EXPECT_EQ(DispSubSpecSumExpr, row.disp);
        EXPECT_EQ(RememberCheckState, row.remember);
    }
    DispSubSpecSumExpr = savedDisp;
    RememberCheckState = savedRemember;
}
