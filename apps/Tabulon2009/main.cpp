#include "fmMain.h"
#include "fmSplash.h"
#include "fmUpgradeInf.h"
#include "gloQsConst.h"
#include "unAppStartup.h"
#include "unDesktopFiles.h"
#include "unHugePageHeap.h"
#include "unLayoutFiles.h"
#include "unPrivateTemp.h"
#include "unQsApplication.h"
#include "unSessionSignals.h"

#include <memory>

int main(int argc, char **argv)
{
    // Before any thread starts, so that every thread blocks them.
    BlockSessionSignals();
    UseHugePageHeapWherePays(argv);
    UseChineseLocale();
    TQsApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tabulon2009"));
    QApplication::setApplicationVersion(ProgramVersion.toString());
    InitProgramUnits();
    // What killed runs left in the private temporary folder goes when no other copy runs,
    // and so do the temporaries of killed writers beside the history file and the layouts.
    ClaimPrivateTempFolder({ProgramFolder + SystemDataFolder.toString(), LayoutFolderPath()});

    auto splash = std::make_unique<TfrmSplash>();
    splash->show();
    splash->repaint();
    splash->SetMessage(StartUpText());

    auto main = std::make_unique<TfrmMain>(QApplication::arguments().mid(1));
    main->InitMainWindow();
    // The print data module; the Excel sheet import starts here once it is there.
    CreatePrintModule();
    splash->SetMessage(QStringLiteral("正在检测软件版本更新信息..."));
    // Answered later, once the main window shows: a newer version is offered then.
    StartUpVersionCheck(main.get());
    splash.reset();

    TQsSessionSignals sessionEnd([window = main.get()](int) { window->EndSession(); });
    main->showMaximized();
    // The desktop names the program's files and opens projects with it; report files are
    // the reader's, named here too for the export's file dialogs.
    RegisterFileTypes({QStringLiteral("tabulon2009"), ProductTitle(), QApplication::applicationFilePath()},
                      {{QStringLiteral(".qsf"), QString(), QStringLiteral("启衡工程量计算式项目文件")},
                       {QStringLiteral(".vpx"), QStringLiteral("DAVAVIZADER"), QStringLiteral("启衡算量报表文件"), false}});
    ScheduleScreenshotsIfAsked(main.get());
    const int result = QApplication::exec();
    main.reset();
    FreePrintModule();
    FreeProgramUnits();
    return result;
}
