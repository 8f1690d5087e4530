#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>

class TQsApplicationMenu;

// The pane "最近文档" of the application menu: refilled from the recent-projects list
// (WorkDirReader) every time the menu opens; a chosen entry is opened through the callback,
// one whose file has gone is dropped from the list with "该文件不存在!".
class TQsHistoryPrj
{
public:
    TQsHistoryPrj();

    void Attach(TQsApplicationMenu *menu, std::function<void(const QString &)> open);
    void Refresh();
    void ItemClick(int index);
    bool Enabled() const { return FEnabled; }

private:
    QPointer<TQsApplicationMenu> FMenu;
    QMetaObject::Connection FShowConnection;
    QMetaObject::Connection FClickConnection;
    std::function<void(const QString &)> FOpen;
    bool FEnabled = false;
};

// The recent-documents menu object of the program: from CreateHistoryPrj to FreeHistoryPrj.
extern TQsHistoryPrj *QsHistoryPrj;
void CreateHistoryPrj();
void FreeHistoryPrj();
