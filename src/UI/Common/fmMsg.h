#pragma once

#include "unProgressService.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

class QLabel;
class QProgressBar;
class QTimer;

// The shared progress window "提示信息": a message, a progress bar shown by the progress
// calls, and a small "working" bar that moves every 500 ms and on every step, so that the
// window shows life while long work keeps the event loop busy. It stays on top, is centred
// on the screen, never takes the focus, and closing it (its link, Esc) only hides it.
//
// It is the progress service of the program: the start-up installs it (Install) and every
// layer reaches it through the progress procedures of unProgressService.h.
class TfrmMsg : public QDialog, public IProgressService
{
    Q_OBJECT

public:
    static constexpr int WorkingMax = 20;

    explicit TfrmMsg(QWidget *parent = nullptr);
    ~TfrmMsg() override;

    // Makes this window the progress service until it is freed.
    void Install();

    void ShowMsgProgress(const QString &text, quint16 position, quint16 max) override;
    void ShowMsgText(const QString &text, quint16 position) override;
    void HideMsg() override;
    void SetMax(quint16 max) override;
    void Step(int delta) override;
    bool IsShowing() const override;
    // Off: mouse, wheel and key input to every other window is dropped (the windows keep
    // their look, they are not greyed), also to the modal form that runs the work; the
    // progress window itself and a box the work shows meanwhile stay usable.
    void EnableAppInput(bool enable) override;
    bool InputEnabled() const { return FInputEnabled; }
    // The stop button "停止" shows while stoppable work runs; pressing it asks the work to
    // stop (it ends at its next safe point).
    void SetStoppable(bool stoppable) override;
    bool StopRequested() const override { return FStopRequested; }

    QLabel *LabMsg = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QProgressBar *pbWorking = nullptr;
    QLabel *lblClose = nullptr;
    class QPushButton *btnStop = nullptr;
    QTimer *tmrWorking = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AdvanceWorking();
    void ShowAndPaint(bool force);
    void CentreOnScreen();

    QElapsedTimer FLastPaint;
    QPointer<QWidget> FModalAtDisable;
    // The window that had the keyboard when this one showed.
    QPointer<QWidget> FActiveBefore;
    bool FInstalled = false;
    bool FInputEnabled = true;
    bool FStopRequested = false;
};
