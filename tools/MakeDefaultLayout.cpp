// Writes the default docking layout (data/系统数据/OriginalDocking.cfg): the arrangement of
// the main window's five panels as a fresh main window has them, saved by the window itself.
//
//   QT_QPA_PLATFORM=offscreen QS_PROGRAM_FOLDER=<a copy of data/> build/tools/MakeDefaultLayout <output.cfg>

#include "fmMain.h"
#include "unAppStartup.h"
#include "unLayoutFiles.h"
#include "unQsApplication.h"

#include <cstdio>

int main(int argc, char **argv)
{
    TQsApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeDefaultLayout <output.cfg>\n");
        return 2;
    }
    InitProgramUnits();
    int result = 0;
    {
        TfrmMain window;
        window.InitMainWindow();
        // A laptop's screen: the navigator gets its share of that height.
        window.resize(1366, 768);
        window.show();
        QCoreApplication::processEvents();
        QString error;
        if (!SaveLayoutFile(&window, QString::fromLocal8Bit(argv[1]), &error)) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            result = 1;
        }
    }
    FreeProgramUnits();
    return result;
}
