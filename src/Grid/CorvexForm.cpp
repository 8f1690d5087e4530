#include "CorvexForm.h"

#include "unCorvexDataProvider.h"
#include "unMessageService.h"
#include "unQsError.h"

#include <QFocusEvent>
#include <QPointer>

#include <deque>

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString MessageOf(const std::exception &e)
{
    if (const auto *qs = dynamic_cast<const EQsError *>(&e))
        return qs->Message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

// ---- TCorvexForm ------------------------------------------------------------------------

TCorvexForm::TCorvexForm(QWidget *Parent) : QFrame(Parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
}

TCorvexForm::~TCorvexForm()
{
    ICorvexDataProvider *provider = FProvider.Get();
    FProvider = nullptr;
    if (!provider)
        return;
    // A provider that shows another panel by now keeps that link.
    if (const auto *known = dynamic_cast<const TCorvexDataProvider *>(provider))
        if (known->GetICvuComponentView() != static_cast<ICorvexComponentView *>(this))
            return;
    provider->SetComponentView(nullptr);
}

int TCorvexForm::DataBind()
{
    ReloadControls();
    return 0;
}

int TCorvexForm::RefreshView()
{
    ReloadControls();
    return 0;
}

int TCorvexForm::SetProvider(ICorvexDataProvider *Provider)
{
    FProvider = Provider;
    return 0;
}

void TCorvexForm::GetProvider(ICorvexDataProvider *&Provider)
{
    Provider = FProvider.Get();
}

void TCorvexForm::ReloadControls()
{
    // Level by level: every control asks its own nearest panel for the provider, so the
    // controls of a nested panel load from that panel's provider. A provider event may
    // free controls on the way, hence the guarded queue.
    std::deque<QPointer<QWidget>> queue;
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        queue.emplace_back(child);
    while (!queue.empty()) {
        const QPointer<QWidget> control = queue.front();
        queue.pop_front();
        if (auto *bound = dynamic_cast<ICvxProviderControl *>(control.data()))
            bound->LoadFromProvider();
        if (!control)
            continue;
        for (QWidget *child : control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            queue.emplace_back(child);
    }
}

// ---- TCvxProviderControl ----------------------------------------------------------------

void TCvxProviderControl::GetDataProvider(ICorvexDataProvider *&Provider)
{
    Provider = nullptr;
    for (QWidget *parent = FControl->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *form = qobject_cast<TCorvexForm *>(parent)) {
            form->GetProvider(Provider);
            return;
        }
}

ICorvexDataProvider *TCvxProviderControl::EnclosingProvider()
{
    ICorvexDataProvider *provider = nullptr;
    GetDataProvider(provider);
    return provider;
}

int TCvxProviderControl::LoadFromProvider()
{
    ICorvexDataProvider *provider = EnclosingProvider();
    if (!provider)
        return -1;
    QString value;
    if (provider->GetText(0, FFieldName, value) != 0) {
        SetControlText(QString());
        return -1;
    }
    SetControlText(value);
    return 0;
}

int TCvxProviderControl::WriteToProvider()
{
    ICorvexDataProvider *provider = EnclosingProvider();
    if (!provider)
        return -1;
    QString stored;
    if (provider->GetText(0, FFieldName, stored) != 0)
        return -1;
    const QString text = ControlText();
    if (text == ShownForm(stored))
        return 1;
    // A provider event may free the control while it writes.
    const QPointer<QWidget> alive(FControl);
    const int code = provider->SetEditText(0, FFieldName, StoredForm(text, stored));
    if (alive)
        LoadFromProvider();
    return code;
}

QString TCvxProviderControl::StoredForm(const QString &Text, const QString &Stored) const
{
    Q_UNUSED(Stored);
    return Text;
}

void TCvxProviderControl::ControlExit(const QFocusEvent *Event)
{
    // Switching to another window or opening a context menu does not leave the control:
    // the focus comes back to it.
    if (Event->reason() == Qt::ActiveWindowFocusReason || Event->reason() == Qt::PopupFocusReason)
        return;
    const QPointer<QWidget> alive(FControl);
    try {
        if (OnExit)
            OnExit(FControl);
        if (alive)
            WriteToProvider();
        return;
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowError(MessageOf(e));
    }
    // After a failed write the control shows what the object holds; a second failure
    // has been reported already.
    if (alive)
        try {
            LoadFromProvider();
        } catch (const std::exception &) {
        }
}

// ---- TCvxProviderEdit -------------------------------------------------------------------

TCvxProviderEdit::TCvxProviderEdit(QWidget *Parent) : QLineEdit(Parent), TCvxProviderControl(this) {}

void TCvxProviderEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    ControlExit(e);
}

// ---- TCvxProviderMemo -------------------------------------------------------------------

TCvxProviderMemo::TCvxProviderMemo(QWidget *Parent) : QPlainTextEdit(Parent), TCvxProviderControl(this) {}

QString TCvxProviderMemo::ShownForm(const QString &Stored) const
{
    QString text = Stored;
    text.replace(CrLf, QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString TCvxProviderMemo::StoredForm(const QString &Text, const QString &Stored) const
{
    if (!Stored.contains(CrLf))
        return Text;
    QString text = Text;
    text.replace(QLatin1Char('\n'), CrLf);
    return text;
}

void TCvxProviderMemo::focusOutEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusOutEvent(e);
    ControlExit(e);
}
