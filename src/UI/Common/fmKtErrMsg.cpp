/*
 * Builds a modal list window for batches of messages and connects it to the error collector
 * through two callbacks. A batch enters through ShowBatch, and Fill turns its lines into rows that
 * keep the full original text as hidden item data. The detail box, Lines and the saved file all
 * read that stored text back, so the split into two columns affects display alone. Help goes
 * through OpenProgramDocument, a free function that needs no window.
 */
#include "fmKtErrMsg.h"

#include "gloQsConst.h"
#include "unMessageService.h"
#include "unPlainToolTip.h"
#include "unSafeWrite.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Each label is fixed at 36 by 36, slightly larger than its 32 pixel picture, and takes the
// picture from the parent's style, so it follows the look of the desktop. The parent owns the
// label.
QLabel *IconLabel(QWidget *parent, QStyle::StandardPixmap pixmap, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setPixmap(parent->style()->standardIcon(pixmap).pixmap(32, 32));
    label->setFixedSize(36, 36);
    return label;
}
} // namespace

TfrmKtErrMsg::TfrmKtErrMsg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmKtErrMsg"));
    setWindowTitle(QStringLiteral("系统信息"));
    resize(560, 320);

    imgInformation = IconLabel(this, QStyle::SP_MessageBoxInformation, "imgInformation");
    imgQuestion = IconLabel(this, QStyle::SP_MessageBoxQuestion, "imgQuestion");
    imgExclamation = IconLabel(this, QStyle::SP_MessageBoxCritical, "imgExclamation");
    // Child widgets appear together with their parent unless hidden explicitly, so this icon has
    // to be hidden here; Fill hides it again for each batch.
    imgQuestion->hide();
    lblCaption = new QLabel(this);
    // Plain text keeps a caption containing markup characters from being interpreted as rich text.
    lblCaption->setTextFormat(Qt::PlainText);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    QFont captionFont = lblCaption->font();
    captionFont.setBold(true);
    lblCaption->setFont(captionFont);

    lstMsg = new QTreeWidget(this);
    lstMsg->setObjectName(QStringLiteral("lstMsg"));
    lstMsg->setColumnCount(2);
    lstMsg->setHeaderLabels({QStringLiteral("代码"), QStringLiteral("  内容")});
    lstMsg->setRootIsDecorated(false);
    lstMsg->setUniformRowHeights(true);
    lstMsg->header()->setStretchLastSection(true);
    lstMsg->setColumnWidth(0, 130);
    connect(lstMsg, &QTreeWidget::itemDoubleClicked, this, [this] { ShowDetail(); });

    memDetail = new QPlainTextEdit(this);
    memDetail->setObjectName(QStringLiteral("memDetail"));
    memDetail->setReadOnly(true);
    memDetail->setMaximumHeight(90);
    memDetail->hide();

    actDetail = new QAction(QStringLiteral("详细信息(&D)"), this);
    actSaveAs = new QAction(QStringLiteral("别存为(&S)"), this);
    connect(actDetail, &QAction::triggered, this, [this] { ShowDetail(); });
    connect(actSaveAs, &QAction::triggered, this, [this] { SaveAs(); });

    btnOK = new QPushButton(QStringLiteral("确定(&C)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    btnHelp = new QPushButton(QStringLiteral("帮助(&H)"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    connect(btnHelp, &QPushButton::clicked, this, [this] { OpenHelp(); });
    btnDetail = new QPushButton(actDetail->text(), this);
    // The button triggers the action instead of calling the method, so both run through the same
    // connection.
    connect(btnDetail, &QPushButton::clicked, actDetail, &QAction::trigger);
    btnSaveAs = new QPushButton(actSaveAs->text(), this);
    connect(btnSaveAs, &QPushButton::clicked, actSaveAs, &QAction::trigger);

    auto *top = new QHBoxLayout;
    top->addWidget(imgInformation);
    top->addWidget(imgQuestion);
    top->addWidget(imgExclamation);
    top->addWidget(lblCaption, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnDetail);
    buttons->addWidget(btnSaveAs);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lstMsg, 1);
    layout->addWidget(memDetail);
    layout->addLayout(buttons);
}

TfrmKtErrMsg::~TfrmKtErrMsg()
{
    // The installed callbacks capture this window, so they must be removed before it is gone. A
    // window that was never installed leaves the current shower alone.
    if (FInstalled)
        SetErrMsgShower({});
}

void TfrmKtErrMsg::Install()
{
    // The first callback shows a batch and returns after the window closes; the second reports
    // whether the window is on screen.
    SetErrMsgShower({[this](const TErrMsgBatch &batch) { ShowBatch(batch); }, [this] { return isVisible(); }});
    FInstalled = true;
}

void TfrmKtErrMsg::Fill(const TErrMsgBatch &batch)
{
    lblCaption->setText(batch.Caption);
    setWindowTitle(batch.IsError ? QStringLiteral("错误信息") : QStringLiteral("系统信息"));
    imgExclamation->setVisible(batch.IsError);
    imgInformation->setVisible(!batch.IsError);
    imgQuestion->hide();
    // The window is reused, so rows and detail text of the previous batch are cleared before the
    // new lines arrive.
    lstMsg->clear();
    memDetail->clear();
    memDetail->hide();
    for (const QString &line : batch.Lines) {
        // "【name】message": the name in the code column, the message as the content.
        const qsizetype close = line.startsWith(u'【') ? line.indexOf(u'】') : -1;
        auto *item = new QTreeWidgetItem(lstMsg);
        // For "【A1】missing" the closing bracket is at index 3, so the code is the first 4
        // characters, "【A1】", and the content is "missing". A line that doesn't start with "【", or
        // has no "】", gets an empty code and appears whole as content.
        item->setText(0, close > 0 ? line.left(close + 1) : QString());
        item->setText(1, close > 0 ? line.mid(close + 1) : line);
        item->setToolTip(1, PlainToolTip(line));
        // The untouched line is kept on the code column, where Lines and ShowDetail look it up.
        item->setData(0, Qt::UserRole, line);
    }
    // Choosing the first row gives the detail button a line to show before the user has clicked
    // anything.
    if (lstMsg->topLevelItemCount() > 0)
        lstMsg->setCurrentItem(lstMsg->topLevelItem(0));
}

void TfrmKtErrMsg::ShowBatch(const TErrMsgBatch &batch)
{
    Fill(batch);
    btnOK->setFocus();
    // Blocks in a nested event loop until the window is closed, so the filling has to come first.
    exec();
}

QStringList TfrmKtErrMsg::Lines() const
{
    QStringList lines;
    for (int i = 0; i < lstMsg->topLevelItemCount(); ++i)
        lines.append(lstMsg->topLevelItem(i)->data(0, Qt::UserRole).toString());
    return lines;
}

void TfrmKtErrMsg::ShowDetail()
{
    const QTreeWidgetItem *item = lstMsg->currentItem();
    // An empty batch leaves no current row, and the detail box then stays hidden.
    if (!item)
        return;
    memDetail->setPlainText(item->data(0, Qt::UserRole).toString());
    memDetail->show();
}

bool TfrmKtErrMsg::SaveLines(const QString &fileName, QString *error) const
{
    // Every line ends with a line feed, the last one too: "a" and "b" become "a\nb\n". An empty
    // list still writes a single line feed.
    return SafeWriteFile(fileName, (Lines().join(u'\n') + u'\n').toUtf8(), error);
}

void TfrmKtErrMsg::SaveAs()
{
    const QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("别存为"), QStringLiteral("错误信息.txt"),
                                                          QStringLiteral("文本文件 (*.txt)"));
    // An empty name means that the dialog was cancelled, which is not reported as an error.
    if (fileName.isEmpty())
        return;
    QString error;
    if (!SaveLines(fileName, &error))
        ShowError(QStringLiteral("保存文件“%1”失败：%2").arg(fileName, error));
}

void OpenProgramDocument(const QString &FileName, const QString &Missing)
{
    const QString path = ProgramFolder + FileName;
    // A folder of that name counts as missing too, because isFile accepts files only.
    if (!QFileInfo(path).isFile()) {
        ShowError(Missing);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        ShowInformation(QStringLiteral("本机没有能打开它的程序，文件在“%1”。").arg(QDir::toNativeSeparators(path)));
}

void TfrmKtErrMsg::OpenHelp()
{
    OpenProgramDocument(HelpFileName.toString(), QStringLiteral("找不到帮助文件!"));
}
