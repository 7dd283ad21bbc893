// The version dialog: the program's title picture and icon picture above the edition text, and
// an OK button that closes it. It holds no state.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace rastrel::shell {

class TForm3 final : public QDialog {
    Q_OBJECT

public:
    // `mainWindow` owns the dialog and is what it centres over.
    explicit TForm3(QWidget& mainWindow);

private Q_SLOTS:
    void Button2Click();

private:
    void FormCreate(QWidget& mainWindow);

    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
};

} // namespace rastrel::shell
