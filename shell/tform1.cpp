/*
 * Runs the main window: it turns a picture file into segments, shows them in the result window and
 * saves them, with settings loaded at construction and written back on close. The open command and
 * a dropped file meet in OpenPicture, which copies the options into Drawing_, runs the scan
 * through Host_ and hands the list to Result_; SaveCommand later writes that same list, and
 * refuses while Drawing_.DataReady is false. While Host_ is busy, closing and drops are refused.
 * The working functions throw, and the slots that call them catch and show the error, because an
 * exception must not travel through Qt's event loop.
 */
#include "tform1.h"

#include "art_resources.h"
#include "controls.h"
#include "main_window_rules.h"
#include "prompts.h"
#include "qt_host.h"
#include "result_window.h"
#include "settings.h"
#include "tform3.h"
#include "tform5.h"
#include "window_look.h"

#include "app/reader_messages.h"
#include "app/scale_field.h"
#include "app/straightening_note.h"
#include "common/error.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusBar>
#include <QStyleOption>
#include <QTimer>
#include <QUrl>

#include <optional>
#include <string_view>

namespace rastrel::shell {

namespace {

    // Below the menu bar the panel takes 230 - 19 = 211 pixels of height and the status bar the
    // last 19.
    constexpr int ClientWidth = 383;
    constexpr int ClientHeight = 230;
    constexpr int StatusHeight = 19;

    // While a conversion or a save runs the main window is disabled, which takes the focus from
    // its control; the control that had it gets it back afterwards, on every path.
    class FocusKeeper {
    public:
        // Notes the focus at this moment, so the keeper has to be built before the work disables
        // the window.
        explicit FocusKeeper(QWidget& window)
            : Focused(window.focusWidget())
        {
        }
        ~FocusKeeper()
        {
            // Skipped when the control has been deleted meanwhile or already has the focus again.
            if (Focused && !Focused->hasFocus())
                Focused->setFocus();
        }
        FocusKeeper(const FocusKeeper&) = delete;
        FocusKeeper& operator=(const FocusKeeper&) = delete;

    private:
        // Turns null by itself if the control is deleted during the work, so the destructor cannot
        // touch a dead widget.
        QPointer<QWidget> Focused;
    };

    // A picture of the artwork; `tip` may be null.
    QLabel* MakeArt(
        QWidget* parent, const char* name, const char* art, const QRect& place, const char* tip)
    {
        QLabel* picture
            = MakePicture(parent, QLatin1String(name), ArtPicture(QLatin1String(art)), place);
        if (tip != nullptr)
            picture->setToolTip(QString::fromUtf8(tip));
        return picture;
    }

} // namespace

// The order of the steps matters: the height needs the filled menu bar, and FormCreate needs both
// the controls and the final size. `store` is used again when the window closes, so it must
// outlive the window.
TForm1::TForm1(QSettings& store, Prompts& prompts, QWidget* parent)
    : QMainWindow(parent,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint)
    , Store(store)
    , Boxes(prompts)
    , Host_(std::make_unique<QtHost>(*this, prompts))
    , ClickSwallower(std::make_unique<ClickSwallowerFilter>(*this))
{
    Host_->Pool = &Pool_;
    InitArt();
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Rastrel Tamlow"));
    setWindowIcon(QIcon(QStringLiteral(":/art/icon.png")));
    setFont(WindowFont());
    setAcceptDrops(true);
    MakeControls();
    MakeMenu();
    // The client area below the menu bar is fixed; the frame adds the rest. The window's layout
    // gives the menu bar its height for the window's width, which the Windows styles make a
    // pixel taller than its size hint.
    const int menuHeight = menuBar()->heightForWidth(ClientWidth);
    // A menu bar that gives no height for the width (zero or negative) is measured by its size
    // hint instead. With a menu 22 pixels high the window is fixed at 383 × 252.
    setFixedSize(
        ClientWidth, (menuHeight > 0 ? menuHeight : menuBar()->sizeHint().height()) + ClientHeight);
    // Comes after the size is fixed, because the stored place is checked against the screens with
    // the frame's size, and after MakeControls, because it sets UpDown1.
    FormCreate();
    // Each conversion keeps the reduced ink of its picture for the result window.
    Drawing_.KeepOverview = true;
    // A child of this window, so Qt deletes it along with it. OpenPicture and View1Click use it
    // without a null check, so it has to exist before a command can run.
    Result_ = new ResultWindow(*this);
}

// Defined here, where the types that the unique_ptr members delete are complete.
TForm1::~TForm1() = default;

// Places the controls at fixed pixel positions, then connects them. Siblings made later lie above
// earlier ones, so the order of creation is also the stacking order.
void TForm1::MakeControls()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setFixedSize(ClientWidth, ClientHeight - StatusHeight);
    setCentralWidget(Panel1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(StatusHeight);
    setStatusBar(StatusBar1);
    // What the steps after the trace did, in the command's words: the bubble has no room for it.
    // Empty unless they were asked for.
    StatusNote = new QLabel(StatusBar1);
    StatusNote->setObjectName(QStringLiteral("StatusNote"));
    StatusBar1->addWidget(StatusNote, 1);

    Image1 = MakeArt(Panel1, "Image1", "open.png", { 8, 8, 48, 48 }, "ファイルを開きます");
    Image3 = MakeArt(Panel1, "Image3", "arrow1.png", { 24, 60, 16, 16 }, nullptr);
    Image4 = MakeArt(Panel1, "Image4", "calc.png", { 8, 80, 48, 48 }, "倍率を計算します");
    Image5 = MakeArt(Panel1, "Image5", "arrow2.png", { 24, 132, 16, 16 }, nullptr);
    Image2 = MakeArt(Panel1, "Image2", "save.png", { 8, 152, 48, 48 }, "データを保存します");
    Button2 = MakeButton(
        Panel1, QStringLiteral("Button2"), QStringLiteral("ﾌｧｲﾙを開く"), { 68, 16, 81, 25 });
    Label11 = MakeLabel(Panel1, QStringLiteral("Label11"), QStringLiteral("倍率"), 68, 84);
    Edit1
        = MakeEdit(Panel1, QStringLiteral("Edit1"), QStringLiteral("1.0000"), { 68, 100, 61, 20 });
    Button3 = MakeButton(
        Panel1, QStringLiteral("Button3"), QStringLiteral("計算"), { 136, 100, 45, 21 });
    Button5 = MakeButton(
        Panel1, QStringLiteral("Button5"), QStringLiteral("ﾃﾞｰﾀの保存"), { 68, 164, 81, 25 });
    Image7 = MakeArt(Panel1, "Image7", "foreman.png", { 200, 92, 48, 48 }, "親方");
    // The bubble is made before its text, so the text lies above it.
    Image8 = MakeArt(Panel1, "Image8", "bubble.png", { 244, 64, 128, 48 }, nullptr);
    Label1 = Placed(new QLabel(QStringLiteral("バナナの束が多いほど部下は頑張りますよ。"), Panel1),
        QStringLiteral("Label1"), { 256, 68, 109, 41 });
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2
        = MakeLabel(Panel1, QStringLiteral("Label2"), QStringLiteral("バナナの束の数"), 204, 156);
    Edit2 = MakeEdit(Panel1, QStringLiteral("Edit2"), QStringLiteral("3"), { 212, 172, 53, 20 });
    // The count is changed only through UpDown1, which keeps it in range; this field just displays
    // it.
    Edit2->setReadOnly(true);
    // Two digits hold the largest count, 16; setText would cut a longer number short.
    Edit2->setMaxLength(2);
    UpDown1 = Placed(new UpDown(Panel1), QStringLiteral("UpDown1"), { 265, 172, 12, 20 });
    UpDown1->setRange(Settings::MinLoop, Settings::MaxLoop);
    // Set before valueChanged is connected, so nothing updates Edit2 here; its starting text "3"
    // has to agree with this value.
    UpDown1->setValue(3);
    for (QWidget* passCount : { static_cast<QWidget*>(Label2), static_cast<QWidget*>(Edit2),
             static_cast<QWidget*>(UpDown1) })
        passCount->setToolTip(QString::fromUtf8(PassCountTip));
    KeepFromEnter({ Button2, Button3, Button5 });

    connect(Button2, &QPushButton::clicked, this, &TForm1::F1Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::F2_1Click);
    connect(UpDown1, &QAbstractSlider::valueChanged, this, &TForm1::UpDown1Click);
    // The filters serve eventFilter: Edit1 for leaving the field, Edit2 for the arrow keys, Label1
    // and Image8 for the double click that opens the result window.
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    Label1->installEventFilter(this);
    Image8->installEventFilter(this);

    // Each call puts its second control right after its first, so the calls must follow the chain:
    // Edit1, Button3, Button5, Edit2, UpDown1, Button2.
    setTabOrder(Edit1, Button3);
    setTabOrder(Button3, Button5);
    setTabOrder(Button5, Edit2);
    setTabOrder(Edit2, UpDown1);
    setTabOrder(UpDown1, Button2);
    Edit1->setFocus();
}

void TForm1::MakeMenu()
{
    struct Item {
        const char* Name;
        const char* Text;
        void (TForm1::*Command)();
    };
    // Gives each action its object name and connects it to a command without parameters; the
    // checked flag that triggered carries is dropped.
    auto add = [this](QMenu* menu, const Item& item) {
        QAction* action = menu->addAction(QString::fromUtf8(item.Text));
        action->setObjectName(QLatin1String(item.Name));
        connect(action, &QAction::triggered, this, item.Command);
    };
    F = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    F->setObjectName(QStringLiteral("F"));
    add(F, { "F1", "開く(&O)...", &TForm1::F1Click });
    add(F, { "F2", "倍率(&R)...", &TForm1::Button3Click });
    add(F, { "F2_1", "保存(&S)...", &TForm1::F2_1Click });
    add(F, { "View1", "結果を見る(&V)", &TForm1::View1Click });
    // Finds the action by the object name that add has just given it. The two names must match, as
    // the pointer is used without a check.
    findChild<QAction*>(QStringLiteral("View1"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    F->addSeparator()->setObjectName(QStringLiteral("N1"));
    add(F, { "Reading1", "読み取りの設定(&R)...", &TForm1::Reading1Click });
    F->addSeparator()->setObjectName(QStringLiteral("N2"));
    add(F, { "F99", "終了(&X)", &TForm1::F99Click });
    Help1 = menuBar()->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    Help1->setObjectName(QStringLiteral("Help1"));
    add(Help1, { "About1", "ﾊﾞｰｼﾞｮﾝ情報(&A)...", &TForm1::About1Click });
    // Pop-up menus are windows of their own and do not take the main window's font.
    F->setFont(WindowFont());
    Help1->setFont(WindowFont());
}

void TForm1::FormCreate()
{
    // When Load throws, the values read before the bad one are used and the rest stay as a new
    // Settings has them. If SaveDir is not text, for example, Left to OpenDir are the stored ones,
    // SaveDir is empty and Loop is 3.
    Settings values;
    try {
        values.Load(Store, ProgramFolder());
    } catch (const std::exception& error) {
        ShowError(error);
    }
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->geometry();
    const QScreen* primary = QGuiApplication::primaryScreen();
    // FormClose stores x() and y(), which include the frame, and move() counts the same way, so
    // the frame's size is what is checked against the screens. Without a primary screen an empty
    // rectangle is passed.
    move(PlaceOnScreen(QRect(QPoint(values.Left, values.Top), frameGeometry().size()), screens,
        primary != nullptr ? primary->availableGeometry() : QRect()));
    SaveMode = values.SaveMode;
    OpenDir = values.OpenDir;
    SaveDir = values.SaveDir;
    // A value other than 3 emits valueChanged, which brings Edit2's text along; for 3 nothing is
    // emitted, and the text already says so.
    UpDown1->setValue(values.Loop);
    // Filled by position, so the order must be that of the members; a swap among the three flags
    // would still compile.
    Reading = { values.Threshold, values.AnyFormat, values.MergeLines, values.Deskew };
    Drawing_.DataReady = false;
}

// Collects the current state into a fresh Settings, so a field not assigned here would be stored
// with its initial value instead of the one loaded.
void TForm1::FormClose()
{
    Drawing_.List.Release();
    Settings values;
    values.Left = x();
    values.Top = y();
    values.SaveMode = SaveMode;
    values.OpenDir = OpenDir;
    values.SaveDir = SaveDir;
    values.Loop = UpDown1->value();
    values.Threshold = Reading.Threshold;
    values.AnyFormat = Reading.AnyFormat;
    values.MergeLines = Reading.MergeLines;
    values.Deskew = Reading.Deskew;
    try {
        values.Save(Store);
    } catch (const std::exception& error) {
        // A failed save is only reported: closeEvent goes on to accept, and the window closes all
        // the same.
        ShowError(error);
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The conversion or save still running would go on with a closed window and its released
    // storage.
    if (Host_->Busy()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TForm1::F1Click()
{
    try {
        // Must come before the request is built, because the dialog's starting folder is read back
        // from the process's current folder.
        ChangeFolder(OpenDir, ProgramFolder());
        const OpenRequest request { QDir::currentPath(), OpenFileTypes(PictureFileFilter()) };
        const std::optional<QString> chosen = Boxes.OpenFile(this, request);
        if (!chosen)
            return;
        OpenPicture(*chosen);
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

// Converts one file and shows its result; errors go to the caller. The options are copied at the
// start, so a later change of the pass count or the reading options counts from the next
// conversion on.
void TForm1::OpenPicture(const QString& fileName)
{
    // Set before the scan, so it names this file even when the scan fails; SaveCommand builds its
    // dialog request from it.
    SourceFileName = fileName;
    Drawing_.PassCount = UpDown1->value();
    Drawing_.Threshold = Reading.Threshold;
    Drawing_.CleanupReadsEveryFormat = Reading.AnyFormat;
    Drawing_.MergeLines = Reading.MergeLines;
    Drawing_.MergeTolerance = DefaultMergeTolerance;
    Drawing_.Deskew = Reading.Deskew;
    // The window lets go of the list the conversion is about to refill.
    Result_->Clear();
    try {
        const FocusKeeper keeper(*this);
        // The return value is not needed: DataReady tells below whether there is a list to show.
        // If it is false without an exception, the result window stays empty, as cleared above.
        static_cast<void>(Drawing_.ScanData(ToPath(fileName), *Host_));
    } catch (const Error& error) {
        // Reset here as well, since the catch (...) beside this handler does not see what is
        // thrown from inside it.
        Drawing_.Overview.reset();
        // The cleanup's bitmap reader refused a picture of another format: say how to read it.
        if (Drawing_.PassCount != 0 && !Reading.AnyFormat
            && std::string_view(error.what()) == NotABitmapReaderText)
            throw Error(CleanupReadsBitmapsOnlyText);
        throw;
    } catch (...) {
        Drawing_.Overview.reset();
        throw;
    }
    if (Drawing_.DataReady) {
        PreviewCanvas* overview = Drawing_.Overview.get();
        // Without a canvas that was begun the picture's size is unknown, and the largest
        // coordinates of the list stand in for it.
        const bool read = overview != nullptr && overview->Begun();
        // A number that cannot be read in Edit1 does not stop the display; the scale of the last
        // save command that had a readable one, or the initial one, is used.
        const float scale = ReadNumber(Edit1->text().toStdString()).value_or(Drawing_.ScaleFactor);
        Result_->ShowResult(Drawing_.List, overview,
            read ? overview->PictureWidth() : static_cast<int>(Drawing_.List.MaxX()),
            read ? overview->PictureHeight() : static_cast<int>(Drawing_.List.MaxY()), fileName,
            scale);
    }
    // Comes after ShowResult, which has moved the shades into its own image, so dropping the
    // canvas leaves the shown ink intact.
    Drawing_.Overview.reset();
    // Reached only when the scan did not throw, so a file that failed leaves the remembered folder
    // as it was.
    OpenDir = FolderOf(fileName);
    Label1->setText(ResultText(Drawing_.List.SegmentCount(), Drawing_.ChosenThreshold));
    StatusNote->setText(QString::fromStdString(StraighteningNote(Drawing_.Straightening)));
}

void TForm1::F2_1Click()
{
    try {
        SaveCommand();
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

// Checks the scale first, then the data, then asks about an empty list, all before the dialog
// opens; each refusal returns with nothing written.
void TForm1::SaveCommand()
{
    const std::optional<float> scale = ReadNumber(Edit1->text().toStdString());
    if (!scale) {
        Boxes.Message(this, QString::fromUtf8(InvalidNumberText));
        Edit1->setFocus();
        return;
    }
    // Stored even when there is no data yet, so a later OpenPicture can fall back on it.
    Drawing_.ScaleFactor = *scale;
    if (!Drawing_.DataReady) {
        Boxes.Message(this, QString::fromUtf8(NoDataText));
        return;
    }
    if (Drawing_.List.SegmentCount() == 0
        && !Boxes.Question(
            this, QString::fromUtf8(ConfirmCaption), QString::fromUtf8(EmptyListQuestionText)))
        return;

    ChangeFolder(SaveDir, ProgramFolder());
    // Inside the class SaveMode means the member, so the type has to be written rastrel::SaveMode.
    const SaveRequest request = SaveDialogRequest(
        QDir::currentPath(), SourceFileName, static_cast<rastrel::SaveMode>(SaveMode));
    const std::optional<QString> chosen = Boxes.SaveFile(this, request);
    if (!chosen)
        return;

    // The extension decides the format, whatever type was selected in the dialog.
    const std::filesystem::path target = ToPath(*chosen);
    const rastrel::SaveMode mode = SaveModeForName(target);
    // The dialog asked about the name chosen; the writer may write another file beside it.
    if (const auto other = OtherFileToOverwrite(target, mode); other
        && !Boxes.Question(this, QString::fromUtf8(ConfirmCaption), OverwriteQuestionText(*other)))
        return;
    // Remembered before the writing, so the next dialog request gets this format even if the save
    // throws; SaveDir below changes only once SaveData has returned.
    SaveMode = static_cast<std::int32_t>(mode);
    {
        const FocusKeeper keeper(*this);
        static_cast<void>(Drawing_.SaveData(target, mode, *Host_));
    }
    SaveDir = FolderOf(*chosen);
}

void TForm1::Button3Click()
{
    try {
        // The dialog is given Edit1 itself, so there is no result to fetch after exec.
        TForm5 form5(*this, *Edit1);
        form5.exec();
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

void TForm1::About1Click()
{
    try {
        TForm3 form3(*this);
        form3.exec();
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

void TForm1::F99Click() { close(); }

void TForm1::View1Click() { Result_->ShowBeside(*this); }

void TForm1::Reading1Click()
{
    try {
        ReadingOptionsDialog dialog(*this, Reading);
        // Cancelling leaves Reading untouched. An accepted change reaches Drawing_ with the next
        // OpenPicture and the store when the window closes.
        if (dialog.exec() == QDialog::Accepted)
            Reading = dialog.Chosen();
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

void TForm1::UpDown1Click(int position) { Edit2->setText(QString::number(position)); }

// Rewrites a readable number in the standard form, or reports an unreadable one and puts the focus
// back into the field.
void TForm1::Edit1Exit(Qt::FocusReason reason)
{
    // The message and the setFocus below can move the focus again and lead back here; without this
    // the same text would be reported twice.
    if (InEdit1Exit)
        return;
    const std::optional<float> value = ReadNumber(Edit1->text().toStdString());
    if (value) {
        Edit1->setText(QString::fromStdString(ShowNumber(*value)));
        return;
    }
    // Goes back to its former value on every way out, also when the message throws.
    const QScopedValueRollback guard(InEdit1Exit, true);
    // A button still held down means the focus left by a mouse press that is not finished. This
    // has to happen before the message box opens.
    if (reason == Qt::MouseFocusReason && QGuiApplication::mouseButtons() != Qt::NoButton)
        ClickSwallower->Arm();
    Boxes.Message(this, QString::fromUtf8(InvalidNumberText));
    Edit1->setFocus();
}

// Returning true ends the event here. The focus change of Edit1 is only observed and passed on, so
// the field still handles it itself.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit1 && event->type() == QEvent::FocusOut) {
        // Only a move to another control of this window counts as leaving the field: not the
        // window losing activation, not a menu opening (by the mouse: a pop-up takes the focus;
        // by Alt and a letter: the menu bar takes it first), not the window going dead for work.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
            && reason != Qt::MenuBarFocusReason && Edit1->isEnabled() && isVisible())
            Edit1Exit(reason);
    } else if ((watched == Label1 || watched == Image8)
        && event->type() == QEvent::MouseButtonDblClick) {
        View1Click();
        return true;
    } else if (watched == Edit2 && event->type() == QEvent::KeyPress) {
        // The arrow keys in the pass-count field step the up-down bound to it.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // The step stays within the range: at 16 the up key changes nothing, and no
            // valueChanged is emitted.
            UpDown1->triggerAction(key == Qt::Key_Up ? QAbstractSlider::SliderSingleStepAdd
                                                     : QAbstractSlider::SliderSingleStepSub);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Gives the dropped file, or an empty string to refuse. Both drag events ask here, so the pointer
// shows acceptance by the same rule the drop applies.
QString TForm1::DroppedFile(const QDropEvent& event) const
{
    if (Host_->Busy() || !isEnabled() || event.mimeData() == nullptr)
        return {};
    const QList<QUrl> urls = event.mimeData()->urls();
    // Two files at once are refused rather than the first one taken, and so is a web address.
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    const QString file = urls.first().toLocalFile();
    // A folder is also a local URL, but not a file, and is refused here.
    return QFileInfo(file).isFile() ? file : QString();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (DroppedFile(*event).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QString file = DroppedFile(*event);
    if (file.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drag source waits until the drop returns; the conversion runs after that.
    QTimer::singleShot(0, this, [this, file] { OpenDropped(file); });
}

void TForm1::OpenDropped(const QString& fileName)
{
    // Checked again, because a conversion or a dialog may have started between the drop and this
    // deferred call.
    if (Host_->Busy() || !isEnabled())
        return;
    try {
        OpenPicture(fileName);
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

void TForm1::ShowError(const std::exception& error)
{
    // A reader's refusal is shown in Japanese; every other text as it stands.
    Boxes.Error(this, ErrorBoxText(QString::fromStdString(JapaneseReaderText(error.what()))));
}

// Ends in a slash already; Settings::Load adds one only where it is missing, so it is not doubled.
QString TForm1::ProgramFolder() { return QCoreApplication::applicationDirPath() + u'/'; }

} // namespace rastrel::shell
