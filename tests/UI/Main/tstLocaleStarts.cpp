// Starts in sessions without a UTF-8 locale: a fresh container or an ssh login has none, a
// machine may name one it has not generated. The library opens all the same.

#include "tstMainFixture.h"

#include "fmPrjSelQuotaListing.h"
#include "qsTestSupport.h"
#include "unDesktopFiles.h"
#include "unLibraryDataSet.h"
#include "frSearch.h"

#include <QComboBox>
#include <QProcessEnvironment>

#include <clocale>

#include <locale.h>

namespace {

constexpr char LocaleStartSwitch[] = "QS_LOCALE_START";

// A start as the program's entry makes it: the locale is taken before the application
// object is made, which reads it.
const bool kLocaleTaken = qEnvironmentVariableIsSet(LocaleStartSwitch) && (UseChineseLocale(), true);

class LocaleStart : public MainWindowTest
{
};

bool Generated(const char *Locale)
{
    const locale_t handle = ::newlocale(LC_CTYPE_MASK, Locale, locale_t(nullptr));
    if (handle)
        ::freelocale(handle);
    return handle != locale_t(nullptr);
}

} // namespace

// The start in the session the test below sets up: the navigator has the library open on
// its items, and nothing was said.
TEST_F(LocaleStart, DISABLED_OpensTheLibrary)
{
    ASSERT_TRUE(kLocaleTaken);
    EXPECT_TRUE(IsUtf8Codeset()) << std::setlocale(LC_CTYPE, nullptr);
    TfrmMain *window = Start();
    TfrmPrjSelQuotaListing *navigator = window->Navigator();
    ASSERT_NE(navigator, nullptr);
    EXPECT_EQ(navigator->LibraryBox()->currentText(), QStringLiteral("13清单定额库"));
    EXPECT_FALSE(navigator->SearchFrame()->SearchDataSet()->IsEmpty());
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();
}

TEST_F(LocaleStart, WithoutAUtf8LocaleTheLibraryOpens)
{
    // Every locale variable of this session goes; each case puts back what it names.
    QStringList unset{QStringLiteral("LANG"), QStringLiteral("LANGUAGE")};
    for (const QString &name : QProcessEnvironment::systemEnvironment().keys())
        if (name.startsWith(QStringLiteral("LC_")))
            unset << name;
    const struct
    {
        const char *Name;
        QStringList Set;
    } cases[] = {
        {"LANG and LC_ALL unset", {}},
        {"LANG=C", {QStringLiteral("LANG=C")}},
        {"LC_ALL=C over a UTF-8 LANG", {QStringLiteral("LANG=C.UTF-8"), QStringLiteral("LC_ALL=C")}},
        {"LANG=zh_CN.UTF-8, not generated", {QStringLiteral("LANG=zh_CN.UTF-8")}},
    };
    const bool chineseGenerated = Generated("zh_CN.UTF-8");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Set.value(0).startsWith(QStringLiteral("LANG=zh_CN")) && chineseGenerated)
            continue; // this machine has it: no such session here
        const QString failure = QsTest::RunTestInChild(QStringLiteral("LocaleStart.DISABLED_OpensTheLibrary"),
                                                       c.Set + QStringList{QStringLiteral("QS_LOCALE_START=1")}, unset);
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
}
