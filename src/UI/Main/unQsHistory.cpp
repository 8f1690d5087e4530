/*
 * Refills the recent pane of the application menu from WorkDirReader each time the menu is about
 * to show, and turns a click on an entry back into its path for the open callback. Attach has to
 * run first: without a menu, Refresh and ItemClick return at once.
 */
#include "unQsHistory.h"

#include "unMessageService.h"
#include "unQnWorkDirReader.h"
#include "unQsRibbon.h"

#include <QFileInfo>
#include <QObject>

TQsHistoryPrj *QsHistoryPrj = nullptr;

void CreateHistoryPrj()
{
    if (!QsHistoryPrj)
        QsHistoryPrj = new TQsHistoryPrj;
}

void FreeHistoryPrj()
{
    delete QsHistoryPrj;
    QsHistoryPrj = nullptr;
}

TQsHistoryPrj::TQsHistoryPrj() : FEnabled(true) {}

void TQsHistoryPrj::Attach(TQsApplicationMenu *menu, std::function<void(const QString &)> open)
{
    // The old connections go first, so that after a second Attach one click does not run ItemClick
    // twice.
    QObject::disconnect(FShowConnection);
    QObject::disconnect(FClickConnection);
    FMenu = menu;
    FOpen = std::move(open);
    if (!menu)
        return;
    FShowConnection = QObject::connect(menu, &TQsApplicationMenu::AboutToShow, menu, [this] { Refresh(); });
    FClickConnection =
        QObject::connect(menu, &TQsApplicationMenu::RecentActivated, menu, [this](int index) { ItemClick(index); });
}

void TQsHistoryPrj::Refresh()
{
    if (!FMenu)
        return;
    FMenu->ClearRecent();
    if (!WorkDirReader)
        return;
    for (const QString &path : WorkDirReader->Paths())
        FMenu->AddRecent(QFileInfo(path).fileName(), path);
}

void TQsHistoryPrj::ItemClick(int index)
{
    if (!FEnabled || !FMenu || index < 0 || index >= FMenu->RecentCount())
        return;
    // Held by value, because Remove and Refresh below change the lists it came from.
    const QString path = FMenu->RecentPath(index);
    if (!QFileInfo(path).isFile()) {
        if (WorkDirReader)
            WorkDirReader->Remove(path);
        ShowInformation(QStringLiteral("该文件不存在!"));
        Refresh();
        return;
    }
    if (FOpen)
        FOpen(path);
}
