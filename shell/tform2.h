// The settings dialog: on three tabs, the separators of a coordinate file with a live preview of
// one line, and a box for the header of a DXF file. It is made hidden at start-up and kept for
// the whole run; nothing it holds is saved or read by the rest of the program.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace rastrel::shell {

class TForm2 final : public QDialog {
    Q_OBJECT

public:
    // `mainWindow` owns the dialog and is what it centres over.
    explicit TForm2(QWidget& mainWindow);

private Q_SLOTS:
    void Edit1Change();
    void Button1Click();
    void Button2Click();

private:
    void FormCreate(QWidget& mainWindow);
    void MakeTabSheet1();
    void MakeTabSheet2();
    void MakeTabSheet3();

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QGroupBox* GroupBox5 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLabel* Label17 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};

} // namespace rastrel::shell
