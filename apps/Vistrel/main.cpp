#include "fmVistrel.h"
#include "unDesktopFiles.h"
#include "unQsMessageBox.h"
#include "unQsReport.h"
#include "unVrCommonInfo.h"

#include <QApplication>

int main(int argc, char **argv)
{
    UseChineseLocale();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vistrel"));
    QApplication::setApplicationDisplayName(VrInfo::Title.toString());
    TQsMessageBoxService messages;
    InstallStandardDialogTexts();
    InstallReportFontSubstitutes();
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    TfrmVistrel window(QApplication::arguments());
    window.showMaximized();
    ScheduleReaderScreenshotsIfAsked(&window);
    return QApplication::exec();
}
