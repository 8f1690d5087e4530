#include "fmVistrel.h"
#include "unDesktopFiles.h"
#include "unPrivateTemp.h"
#include "unQsMessageBox.h"
#include "unVrCommonInfo.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char **argv)
{
    UseChineseLocale();
    QApplication app(argc, argv);
    NameReaderApplication();
    // No display name: the desktop would append it to the window's caption, which names
    // the program already ("启衡算量报表阅读器 V1.0 - file.vpx").
    TQsMessageBoxService messages;
    // What killed runs left in the private temporary folder goes when no other copy runs.
    ClaimPrivateTempFolder();
    SetUpReaderApplication();

    TfrmVistrel window(QApplication::arguments());
    // The screen's size first, for a desktop whose window manager does not maximize.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    ScheduleReaderScreenshotsIfAsked(&window);
    return QApplication::exec();
}
