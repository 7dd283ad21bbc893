// The scale calculator: the drawing's scale 1/N and the scanner's resolution in dots per inch
// give the millimetres at full size that one pixel stands for, shown live as the user types; OK
// copies the shown text into the main window's scale field. Neither Enter nor Escape closes it.
#pragma once

#include <QDialog>

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rastrel::shell {

class TForm5 final : public QDialog {
    Q_OBJECT

public:
    // `mainWindow` owns the dialog and is what it centres over; `scaleField` receives the result
    // on OK.
    TForm5(QWidget& mainWindow, QLineEdit& scaleField);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private Q_SLOTS:
    void Edit1Change();
    void Button1Click();
    void Button2Click();

private:
    void FormCreate(QWidget& mainWindow);

    QLineEdit& ScaleField;
    QFrame* Bevel1 = nullptr;
    QFrame* Bevel2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};

} // namespace rastrel::shell
