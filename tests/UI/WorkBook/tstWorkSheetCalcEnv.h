#pragma once

// The calculation environment the work sheet tests share: the business units, the work
// sheets' functions hooked into the plain calculator as the main window hooks them, and the
// function table we ship, for the lifetime of a test suite.

#include "qsTestSupport.h"
#include "unBusiEnvInitial.h"
#include "unCalcObj.h"
#include "unQsExcelFuncTranslate.h"
#include "unQsFuncExprCalcObj.h"

#include <gtest/gtest.h>

namespace QsTest {

class TWorkSheetCalcEnv
{
public:
    void Start()
    {
        FStarted = GlobalCalcObj == nullptr;
        if (FStarted)
            InitBusiUnits();
        HookExtraExprFunctions(GlobalCalcObj);
        if (!GlobalExcelFuncTranslate)
            GlobalExcelFuncTranslate =
                new TQsExcelFuncTranslate(ProgramDataPath(QStringLiteral("系统数据/ExcelFuncTrans.xml")));
        ASSERT_GT(GlobalExcelFuncTranslate->Count(), 10);
    }
    void Stop()
    {
        FreeExcelFuncTable();
        UnhookExtraExprFunctions(GlobalCalcObj);
        if (FStarted)
            FreeBusiUnits();
    }

private:
    bool FStarted = false;
};

} // namespace QsTest
