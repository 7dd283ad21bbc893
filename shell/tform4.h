// The progress window that stands above the disabled main window while a conversion or a save
// runs: twenty banana glyphs in two rows of ten, each peeled when the work reaches its step, and
// the Cancel button, which sets the host's Cancelled flag. It cannot be closed by the user in any
// other way.
#pragma once

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QPushButton;

namespace rastrel {
class Host;
}

namespace rastrel::shell {

class TForm4 final : public QWidget {
    Q_OBJECT

public:
    // `mainWindow` owns the window and is what it centres over; `host` receives the Cancel
    // request; `turn` gives the user interface a turn (pending events are processed there).
    TForm4(QWidget& mainWindow, Host& host, std::function<void()> turn);

    // Peels the glyph of `step` (1 to 20) and gives a turn, unless the step equals the last one.
    void Progress1(int step);

    // Whether the image of `step` (1 to 20) shows the done glyph.
    bool IsDone(int step) const;
    int LastStep() const { return LastStep_; }
    QPushButton* CancelButton() const { return Button1; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private Q_SLOTS:
    void Button1Click();

private:
    void FormCreate(QWidget& mainWindow);
    QLabel* ImageOf(int step) const;

    Host& Host_;
    std::function<void()> Turn;
    std::array<QLabel*, 20> Images {};
    QLabel* Image24 = nullptr;
    QLabel* Image25 = nullptr;
    QPushButton* Button1 = nullptr;
    int LastStep_ = 0;
    bool ClosingByCancel = false;
};

} // namespace rastrel::shell
