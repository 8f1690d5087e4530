#pragma once

#include <QWidget>

class QLabel;

// The window shown while the program starts: a picture, the product's title, the version
// ("版本" and the program version) and a line that tells what the start-up is doing.
// Borderless, white, centred on the screen.
class TfrmSplash : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmSplash(QWidget *parent = nullptr);

    // Shows the text at once, also while the start-up keeps the event loop busy.
    void SetMessage(const QString &text);
    QString Message() const;

    QLabel *lblVersion = nullptr;
    QLabel *lblMessage = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The product's title: window captions, the splash and the about box.
QString ProductTitle();
// The splash's and the about box's page: white, the program's picture, the title (and
// the subtitle) at the top left, a thin frame.
void PaintTitlePage(QWidget &widget, bool withSubtitle);
