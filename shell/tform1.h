// The main window: the open, save, calculator and version commands, the scale field, the pass
// count with its up-down control, and the speech bubble that reports the last open (with, in the
// status bar, what merging the lines and taking out the skew did). It owns the
// drawing and the Qt host; it reads the settings from the store its caller gives when it is made
// and writes them back when it closes. Each command ends in the general error handler.
#pragma once

#include "app/drawing.h"
#include "common/work_pool.h"
#include "reading_options.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSettings;
class QStatusBar;

namespace rastrel::shell {

class ClickSwallowerFilter;
class Prompts;
class QtHost;
class ResultWindow;
class UpDown;

class TForm1 final : public QMainWindow {
    Q_OBJECT

public:
    // `store` is read now and written when the window closes; `prompts` shows every modal box
    // and dialog. Both must outlive the window.
    TForm1(QSettings& store, Prompts& prompts, QWidget* parent = nullptr);
    ~TForm1() override;

    const rastrel::Drawing& Data() const { return Drawing_; }
    QtHost& Host() { return *Host_; }
    // The result window, made with the main window and shown by "結果を見る(&V)".
    ResultWindow& Result() { return *Result_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void F1Click();
    void F2_1Click();
    void Button3Click();
    void About1Click();
    void F99Click();
    void Reading1Click();
    void View1Click();
    void UpDown1Click(int position);

private:
    void MakeControls();
    void MakeMenu();
    void FormCreate();
    void FormClose();
    void Edit1Exit(Qt::FocusReason reason);
    // The open command after its dialog: also the road of a file dropped on the window.
    void OpenPicture(const QString& fileName);
    void OpenDropped(const QString& fileName);
    void SaveCommand();
    // The general error handler.
    void ShowError(const std::exception& error);
    QString DroppedFile(const QDropEvent& event) const;
    static QString ProgramFolder();

    QSettings& Store;
    Prompts& Boxes;
    // The conversion and the save compute on every core; only this window's thread reports.
    rastrel::WorkPool Pool_ { rastrel::WorkPool::EveryCore() };
    rastrel::Drawing Drawing_;
    std::unique_ptr<QtHost> Host_;
    ResultWindow* Result_ = nullptr;

    QString SourceFileName;
    std::int32_t SaveMode = 0;
    QString OpenDir;
    QString SaveDir;
    ReadingOptions Reading;

    QFrame* Panel1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusNote = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Image3 = nullptr;
    QLabel* Image4 = nullptr;
    QLabel* Image5 = nullptr;
    QLabel* Image7 = nullptr;
    QLabel* Image8 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button5 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label11 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    UpDown* UpDown1 = nullptr;
    QMenu* F = nullptr;
    QMenu* Help1 = nullptr;

    // Set while Edit1Exit shows its message, whose box takes the focus away again.
    bool InEdit1Exit = false;
    // Eats the rest of a mouse click whose focus change Edit1Exit refused.
    std::unique_ptr<ClickSwallowerFilter> ClickSwallower;
};

} // namespace rastrel::shell
