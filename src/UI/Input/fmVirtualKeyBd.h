#pragma once

// The on-screen keyboard (docked as "虚拟键盘"): a numeric and cursor keypad whose keys
// are pressed in the editor of the project window in front.

#include <QString>
#include <QWidget>

class QToolButton;

// The virtual key code a button sends, by the button's name ("btnNumSeven" gives 103);
// 0 for any other name.
int VirtualKeyOfButton(const QString &Name);

// The key press a virtual key code stands for: the key and the text it types (a digit,
// a sign or the decimal point; empty for the control and cursor keys). Key 0 for a code
// that no button sends.
struct TQsPressedKey
{
    int Key = 0;
    QString Text;
};
TQsPressedKey PressedKeyOf(int VirtualKey);

class TfrmVirtualKeyBd : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmVirtualKeyBd(QWidget *Parent = nullptr);

    // The button of that name ("btnEnter"); null for none.
    QToolButton *Button(const QString &Name) const;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    // Every button: its key pressed in the project window in front; nothing without one.
    void AClick(const QString &Name);

    // The buttons inside the scrolling area.
    QWidget *FKeys = nullptr;
};
