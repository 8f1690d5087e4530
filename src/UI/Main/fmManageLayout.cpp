/*
 * Lets the user rename, delete, load or set as default the saved layout files, listed by display
 * name. The list's rows and FFiles are filled together from one scan, so a row number is also the
 * index of its path. Each command first asks SelectedFile for that path and stops when it is
 * empty. Deleting and renaming work on the disk and then rebuild the list, whereas loading only
 * records the path in FResult and closes the dialog as accepted.
 */
#include "fmManageLayout.h"

#include "unLayoutFiles.h"
#include "unMessageService.h"
#include "unPlainToolTip.h"
#include "unQsInputService.h"
#include "unQsSkin.h"
#include "unSafeWrite.h"

#include "gloQsConst.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

TfrmManageLayout::TfrmManageLayout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmManageLayout"));
    setWindowTitle(QStringLiteral("布局文件管理"));
    resize(340, 380);

    ToolBar = new QToolBar(this);
    ToolBar->setIconSize(QSize(24, 24));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const auto add = [this](const QString &text, const QString &icon, void (TfrmManageLayout::*slot)()) {
        QAction *action = ToolBar->addAction(QsIcon(icon), text);
        action->setToolTip(text);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    actRename = add(QStringLiteral("重命名"), QStringLiteral("layoutmanage"), &TfrmManageLayout::RenameLayout);
    actRename->setShortcut(Qt::Key_F2);
    actDelete = add(QStringLiteral("删除"), QStringLiteral("close"), &TfrmManageLayout::DeleteLayout);
    actDelete->setShortcut(QKeySequence::Delete);
    actLoad = add(QStringLiteral("加载布局"), QStringLiteral("layoutreset"), &TfrmManageLayout::LoadLayout);
    actSetDefault = add(QStringLiteral("设置为默认布局"), QStringLiteral("layoutsave"), &TfrmManageLayout::SetDefaultLayout);
    for (QAction *action : {actRename, actDelete})
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    lstBoxLayout = new QListWidget(this);
    lstBoxLayout->setObjectName(QStringLiteral("lstBoxLayout"));
    // Activating an entry takes the same route as the toolbar button, including the confirmation.
    connect(lstBoxLayout, &QListWidget::itemActivated, this, [this] { LoadLayout(); });

    btnExit = new QPushButton(QStringLiteral("退出"), this);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnExit);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 8);
    layout->addWidget(ToolBar);
    layout->addWidget(lstBoxLayout, 1);
    layout->addLayout(buttons);
    FillList();
}

void TfrmManageLayout::FillList()
{
    // The text is copied before clear() deletes the items, so the selection can be found again by
    // name after the rebuild.
    const QString current = lstBoxLayout->currentItem() ? lstBoxLayout->currentItem()->text() : QString();
    FFiles = ListLayoutFiles();
    lstBoxLayout->clear();
    for (const QString &file : FFiles) {
        auto *item = new QListWidgetItem(LayoutDisplayName(file), lstBoxLayout);
        item->setToolTip(PlainToolTip(file));
        if (item->text() == current)
            lstBoxLayout->setCurrentItem(item);
    }
    // When the earlier entry is gone, or nothing was selected before, the first row is taken; an
    // empty list stays without a current row.
    if (!lstBoxLayout->currentItem() && lstBoxLayout->count() > 0)
        lstBoxLayout->setCurrentRow(0);
}

// Returns an empty string after telling the user to choose a layout, so callers just return
// without a message of their own.
QString TfrmManageLayout::SelectedFile()
{
    const int row = lstBoxLayout->currentItem() ? lstBoxLayout->currentRow() : -1;
    if (row < 0 || row >= FFiles.size()) {
        ShowInformation(QStringLiteral("请先选择一个布局！"));
        return QString();
    }
    return FFiles.at(row);
}

void TfrmManageLayout::DeleteLayout()
{
    const QString file = SelectedFile();
    if (file.isEmpty() || !ConfirmYesNo(QStringLiteral("确认要删除该布局？")))
        return;
    // A file that has already disappeared counts as deleted; the refresh below drops its stale
    // row.
    if (QFileInfo::exists(file) && !QFile::remove(file))
        ShowError(QStringLiteral("删除布局“%1”失败！").arg(LayoutDisplayName(file)));
    FillList();
}

void TfrmManageLayout::LoadLayout()
{
    const QString file = SelectedFile();
    if (file.isEmpty() || !ConfirmYesNo(QStringLiteral("确认要加载该布局？")))
        return;
    // Must be set before accept(), which ends the dialog.
    FResult = file;
    accept();
}

void TfrmManageLayout::RenameLayout()
{
    const QString file = SelectedFile();
    if (file.isEmpty())
        return;
    // Starts as the present name and is passed to the input dialog, which changes it in place.
    QString name = LayoutDisplayName(file);
    if (!InputFileName(QStringLiteral("修改布局名称"), QStringLiteral("请输入名称"), name))
        return;
    const QString fileName = name + LayoutExt.toString();
    if (!IsSafePathName(name) || !IsSafePathName(fileName)) {
        ShowWarning(QStringLiteral("布局名称“%1”不能用作文件名！").arg(name));
        return;
    }
    const QString target = QFileInfo(file).absolutePath() + u'/' + fileName;
    if (target == file)
        return;
    // A layout of that name is there when a file would be listed under it (the extension
    // in any case).
    const QStringList there = QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    // The renamed file's own entry is left out, otherwise it could block its own renaming.
    const bool taken = std::any_of(there.cbegin(), there.cend(), [&](const QString &entry) {
        return entry.endsWith(LayoutExt, Qt::CaseInsensitive) && LayoutDisplayName(entry) == name &&
               entry != QFileInfo(file).fileName();
    });
    // The second test also catches what the file listing cannot match, such as a folder with the
    // target's name.
    if (taken || QFileInfo::exists(target)) {
        ShowInformation(QStringLiteral("已经有名为“%1”的布局，没有改名。").arg(name));
        return;
    }
    if (!QFile::rename(file, target)) {
        ShowError(QStringLiteral("布局“%1”改名失败！").arg(LayoutDisplayName(file)));
        return;
    }
    FillList();
    // FillList looks for the old name, which no longer exists, so the renamed entry is selected
    // here by its new one.
    const QList<QListWidgetItem *> renamed = lstBoxLayout->findItems(name, Qt::MatchExactly);
    if (!renamed.isEmpty())
        lstBoxLayout->setCurrentItem(renamed.first());
}

void TfrmManageLayout::SetDefaultLayout()
{
    const QString file = SelectedFile();
    if (file.isEmpty() || !ConfirmYesNo(QStringLiteral("确认要设置该布局为默认布局？")))
        return;
    QFile source(file);
    QString error;
    // A failed open and a failed write both leave their reason in error and end at the one message
    // at the bottom; success returns early.
    if (!source.open(QIODevice::ReadOnly)) {
        error = source.errorString();
    } else {
        const QByteArray bytes = source.readAll();
        if (SafeWriteFile(DefaultLayoutPath(), bytes, &error)) {
            ShowInformation(QStringLiteral("设置成功！"));
            return;
        }
    }
    ShowError(QStringLiteral("设置默认布局失败：%1").arg(error));
}
