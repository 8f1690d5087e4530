/*
 * Asks the update library for the newest published version on a worker thread and offers a newer
 * one in a dialog. CheckVersion numbers the request and starts the time-out and the thread; the
 * library's reply and the time-out both end in Answered, which takes whichever comes first, sets
 * the state and emits Checked. The worker works on its own copies and a shared hold on the
 * library, and its reply is queued back to the window's thread. WaitForAnswer and
 * StartUpVersionCheck build on Checked.
 */
#include "fmUpgradeInf.h"

#include "gloQsConst.h"
#include "unDllImp.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

namespace {

// A component of a version: its leading letters and its number (or its text, when the
// rest is no number).
struct TVersionPart
{
    QString Prefix;
    bool IsNumber = false;
    qulonglong Number = 0;
    QString Text;
};

// "V2" gives the prefix "V" and the number 2. "9b" has no leading letter, so its text is "9b" and
// it is no number. An empty rest, as in "V" or a missing component, counts as the number 0.
TVersionPart ParsePart(const QString &Part)
{
    TVersionPart part;
    int i = 0;
    while (i < Part.size() && Part.at(i).isLetter())
        ++i;
    part.Prefix = Part.left(i).toUpper();
    part.Text = Part.mid(i).trimmed();
    if (part.Text.isEmpty()) {
        part.IsNumber = true;
        return part;
    }
    // Digits too large for 64 bits fail the conversion just as letters do; such a part is then
    // compared as text.
    part.Number = part.Text.toULongLong(&part.IsNumber);
    return part;
}

// "V2.13(1045)" becomes "V2" and "13". An empty text still gives one part, an empty one.
QStringList VersionParts(const QString &Version)
{
    const qsizetype bracket = Version.indexOf(QLatin1Char('('));
    return (bracket < 0 ? Version : Version.left(bracket)).trimmed().split(QLatin1Char('.'));
}

} // namespace

bool TfrmUpgradeInf::IsVersionText(const QString &Text)
{
    if (Text.isEmpty() || Text.size() > MaxVersionLength)
        return false;
    // The ranges are spelled out because QChar's own letter and digit tests would also admit other
    // scripts.
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (!(u >= u'0' && u <= u'9') && !(u >= u'A' && u <= u'Z') && !(u >= u'a' && u <= u'z') && u != u'.' &&
            u != u'(' && u != u')')
            return false;
    }
    return true;
}

int TfrmUpgradeInf::CompareVersion(const QString &A, const QString &B)
{
    const QStringList a = VersionParts(A);
    const QStringList b = VersionParts(B);
    // The longer version sets the count: "V2.1" against "V2.1.1" reaches 0 against 1 and is older,
    // while "V2.1" and "V2.1.0" are equal.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const TVersionPart left = ParsePart(i < a.size() ? a.at(i) : QString());
        const TVersionPart right = ParsePart(i < b.size() ? b.at(i) : QString());
        if (const int prefix = left.Prefix.compare(right.Prefix); prefix != 0)
            return prefix;
        if (left.IsNumber && right.IsNumber) {
            if (left.Number != right.Number)
                return left.Number < right.Number ? -1 : 1;
            continue;
        }
        // At least one side is no plain number here: "9b" against "9" is compared as text and
        // comes out newer.
        if (const int text = left.Text.compare(right.Text, Qt::CaseInsensitive); text != 0)
            return text;
    }
    return 0;
}

TfrmUpgradeInf::TfrmUpgradeInf(QWidget *Parent, const QString &Folder, int TimeoutMs)
    : QDialog(Parent),
      FFolder(Folder.isEmpty() ? QCoreApplication::applicationDirPath() : Folder)
{
    setObjectName(QStringLiteral("frmUpgradeInf"));
    setWindowTitle(QStringLiteral("信息提示"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    // The version comes from the server: it is shown as the text it is.
    lblInfo->setTextFormat(Qt::PlainText);
    lblInfo->setMinimumWidth(320);
    btnUpdate = new QPushButton(QStringLiteral("马上更新(&U)"), this);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnLater = new QPushButton(QStringLiteral("下次再说(&C)"), this);
    btnLater->setObjectName(QStringLiteral("btnLater"));
    btnUpdate->setDefault(true);
    connect(btnUpdate, &QPushButton::clicked, this, &TfrmUpgradeInf::UpdateNow);
    connect(btnLater, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnUpdate);
    buttons->addWidget(btnLater);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo, 1);
    layout->addLayout(buttons);

    FTimeout = new QTimer(this);
    FTimeout->setSingleShot(true);
    FTimeout->setInterval(std::max(1, TimeoutMs));
    // FRequest is read when the timer fires, so the empty answer goes to the check running at that
    // moment.
    connect(FTimeout, &QTimer::timeout, this, [this] { Answered(FRequest, QString()); });

    // The holder and the timer must exist before CheckVersion runs. Without the library, Checked
    // is emitted in here, before a caller can connect to it, so callers look at Checking()
    // afterwards.
    FHolder = std::make_shared<TQnDllHolder_News>(FFolder);
    CheckVersion();
}

TfrmUpgradeInf::~TfrmUpgradeInf() = default;

bool TfrmUpgradeInf::LibraryLoaded() const
{
    return FHolder && FHolder->IsLoaded();
}

void TfrmUpgradeInf::CheckVersion()
{
    // A check still running is superseded: its answer carries the lower number and Answered drops
    // it.
    const quint64 request = ++FRequest;
    FState = vsNoAnswer;
    FServerVersion.clear();
    if (!LibraryLoaded()) {
        FChecking = false;
        emit Checked(FState);
        return;
    }
    FChecking = true;
    FTimeout->start();
    // The thread keeps its holder until its call returns, however long after the notice
    // has gone. Its answer, and with it the holder, goes back to the window's thread, where
    // a notice gone or a check given up on drops the answer.
    QPointer<TfrmUpgradeInf> self(this);
    // The lambda is mutable so that the thread's hold on the library can be moved on into the
    // queued call.
    std::thread([self, request, holder = FHolder, config = QDir(FFolder).filePath(QStringLiteral("news.ini"))]() mutable {
        holder->SetConfigPath(config);
        const QString version = holder->GetServerVersion();
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [self, request, version, holder = std::move(holder)] {
                if (self)
                    self->Answered(request, version);
            }, Qt::QueuedConnection);
    }).detach();
}

void TfrmUpgradeInf::Answered(quint64 Request, const QString &Version)
{
    // The first of reply and time-out clears FChecking, so the second stops here. If check 1 timed
    // out and check 2 is running, the late reply to 1 fails on its number.
    if (Request != FRequest || !FChecking)
        return;
    FChecking = false;
    FTimeout->stop();
    FServerVersion = Version.trimmed();
    // Only what looks like a version is one; anything else is no answer, and no version
    // says nothing about being up to date.
    if (!IsVersionText(FServerVersion))
        FServerVersion.clear();
    if (FServerVersion.isEmpty())
        FState = vsNoAnswer;
    else if (CompareVersion(ProgramVersion.toString(), FServerVersion) < 0) {
        FState = vsNewer;
        lblInfo->setText(QStringLiteral("服务器已发布新版本") + FServerVersion +
                         QStringLiteral("，是否打开启衡造价助手下载最新版本？"));
    } else
        FState = vsUpToDate;
    emit Checked(FState);
}

void TfrmUpgradeInf::WaitForAnswer()
{
    if (!FChecking)
        return;
    QEventLoop loop;
    connect(this, &TfrmUpgradeInf::Checked, &loop, &QEventLoop::quit);
    // A notice destroyed while the loop runs emits no Checked, and the loop would never end
    // without this.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

void TfrmUpgradeInf::UpdateNow()
{
    // The updater may take its time to come up; the notice stays open.
    if (LibraryLoaded())
        std::thread([holder = FHolder] { holder->CallOnlineUpdate(); }).detach();
}

void StartUpVersionCheck(QWidget *Parent)
{
    auto *notice = new TfrmUpgradeInf(Parent);
    const auto answered = [notice](int State) {
        if (State == TfrmUpgradeInf::vsNewer)
            notice->exec();
        notice->deleteLater();
    };
    // A check that ended in the constructor has already emitted Checked, so a zero timer stands in
    // for the signal. Either way the answer is handled from the event loop, and with the notice as
    // context it is dropped if the notice has been deleted by then.
    if (notice->Checking())
        QObject::connect(notice, &TfrmUpgradeInf::Checked, notice, answered, Qt::QueuedConnection);
    else
        QTimer::singleShot(0, notice, [notice, answered] { answered(notice->State()); });
}
