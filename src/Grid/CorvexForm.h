#pragma once

// Form binding: one business object shown in ordinary edits and memos instead of a grid,
// through the same data provider that grids use. The panel TCorvexForm is the provider's
// component view; every bound control inside it, at any depth, names a provider field and
// shows that field of row 0. Leaving a control writes a changed text back.
//
// Binding, as a dialog does it: make a TCvxFormDataView, link it with the provider both
// ways (the provider's SetDataView, the view's SetProvider), give the view the edited
// object (SetDataObject), link the panel and the provider (the panel's SetDataProvider,
// the provider's SetICvuComponentView), then call the provider's DataBind or RefreshView.

#include "CorvexGridCore.h"
#include "unCorvexProviderIntf.h"
#include "unGuardedPtr.h"

#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

class QFocusEvent;

// What the panel asks of a bound control.
class ICvxProviderControl
{
public:
    // The provider of the nearest enclosing TCorvexForm; null outside any panel or when
    // that panel has none.
    virtual void GetDataProvider(ICorvexDataProvider *&Provider) = 0;
    // Shows the field of row 0: 0; -1 without a provider (the text stays) or when the
    // provider cannot give the field (the control is emptied).
    virtual int LoadFromProvider() = 0;

protected:
    ~ICvxProviderControl() = default;
};

// The panel: the component view of one provider (not owned).
class TCorvexForm : public QFrame, public ICorvexComponentView
{
    Q_OBJECT

public:
    explicit TCorvexForm(QWidget *Parent = nullptr);
    TCorvexForm(const TCorvexForm &) = delete;
    TCorvexForm &operator=(const TCorvexForm &) = delete;
    // Unlinks itself from its provider while the provider still shows this panel.
    ~TCorvexForm() override;

    // ICorvexComponentView: both reload every bound control inside the panel, level by
    // level (the panel's own children first, then the controls inside them); 0.
    int DataBind() override;
    int RefreshView() override;

    // ICorvexDataProviderSupport: stores the provider, no check; 0.
    int SetProvider(ICorvexDataProvider *Provider) override;
    void GetProvider(ICorvexDataProvider *&Provider) override;

    ICorvexDataProvider *DataProvider() const { return FProvider.Get(); }
    void SetDataProvider(ICorvexDataProvider *Value) { SetProvider(Value); }

private:
    void ReloadControls();

    TGuardedPtr<ICorvexDataProvider> FProvider;
};

// The binding a bound control carries: its field, its exit event and the loading and
// writing back through the provider of the enclosing panel.
class TCvxProviderControl : public ICvxProviderControl
{
public:
    QString GetFieldName() const { return FFieldName; }
    void SetFieldName(const QString &Value) { FFieldName = Value; }

    // Fired when the control loses the focus to another control, before the write-back.
    TNotifyEvent OnExit;

    void GetDataProvider(ICorvexDataProvider *&Provider) override;
    int LoadFromProvider() override;

    // Writes the control's text into the field of row 0 when it differs from the field's
    // text, then shows the field as stored (a refused or normalised value shows what the
    // object holds, not what was typed). -1 when nothing could be compared (no provider, a
    // field the provider cannot give), 1 when the text was unchanged and nothing written,
    // else the provider's SetEditText code.
    int WriteToProvider();

protected:
    explicit TCvxProviderControl(QWidget *Control) : FControl(Control) {}
    ~TCvxProviderControl() = default;

    virtual QString ControlText() const = 0;
    virtual void SetControlText(const QString &Text) = 0;
    // The field's text as the control shows it, and a text of the control as it is
    // written into a field that holds Stored; both the text unchanged here.
    virtual QString ShownForm(const QString &Stored) const { return Stored; }
    virtual QString StoredForm(const QString &Text, const QString &Stored) const;

    // The exit handling of focusOutEvent: OnExit, then the write-back. A failure of the
    // model is shown and the control shows the stored value again; nothing is raised.
    void ControlExit(const QFocusEvent *Event);

private:
    ICorvexDataProvider *EnclosingProvider();

    QWidget *FControl;
    QString FFieldName;
};

// A single-line edit bound to one provider field.
class TCvxProviderEdit : public QLineEdit, public TCvxProviderControl
{
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ GetFieldName WRITE SetFieldName)

public:
    explicit TCvxProviderEdit(QWidget *Parent = nullptr);

protected:
    QString ControlText() const override { return text(); }
    void SetControlText(const QString &Text) override { setText(Text); }
    void focusOutEvent(QFocusEvent *e) override;
};

// A multi-line memo bound to one provider field. Line breaks show as the memo's own; a
// value stored with CR LF breaks is written back with CR LF breaks.
class TCvxProviderMemo : public QPlainTextEdit, public TCvxProviderControl
{
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ GetFieldName WRITE SetFieldName)

public:
    explicit TCvxProviderMemo(QWidget *Parent = nullptr);

protected:
    QString ControlText() const override { return toPlainText(); }
    void SetControlText(const QString &Text) override { setPlainText(ShownForm(Text)); }
    QString ShownForm(const QString &Stored) const override;
    QString StoredForm(const QString &Text, const QString &Stored) const override;
    void focusOutEvent(QFocusEvent *e) override;
};
