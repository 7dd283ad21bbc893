/*
 * Builds a fixed-size dialog of hand-placed controls in one pass of the constructor: the tab
 * control first, because the three page builders add to it, then the two buttons, and the centring
 * last, when the size is set. After that the code runs only on signals. A change in any of the
 * five separator fields rebuilds the preview label from all five, and the buttons end the dialog
 * as accepted or rejected.
 */
#include "tform2.h"

#include "controls.h"
#include "window_look.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace rastrel::shell {

namespace {

    // A page of the tab control, named, with its tab caption.
    QWidget* AddPage(QTabWidget& pages, const QString& name, const QString& caption)
    {
        // Made without a parent: addTab takes the page into the tab control, which then deletes it
        // with its other children.
        auto* page = new QWidget;
        page->setObjectName(name);
        pages.addTab(page, caption);
        return page;
    }

    // The separators are plain half-width characters: typing them with an input method active
    // would give full-width ones. A QLineEdit answers the input method's "enabled?" query with
    // true whatever its WA_InputMethodEnabled attribute says, so the answer is given here.
    class SeparatorEdit final : public QLineEdit {
    public:
        SeparatorEdit(const QString& text, QWidget* parent)
            : QLineEdit(text, parent)
        {
            setAttribute(Qt::WA_InputMethodEnabled, false);
        }

        QVariant inputMethodQuery(Qt::InputMethodQuery query) const override
        {
            if (query == Qt::ImEnabled)
                return false;
            return QLineEdit::inputMethodQuery(query);
        }
    };

    // The fields share one row and one size, so only the left edge and the length limit vary. The
    // first, at 8 and 30 wide, ends at 38 and leaves room for the label at 44; the next field
    // starts at 88.
    QLineEdit* MakeSeparatorEdit(
        QWidget* parent, const QString& name, const QString& text, int maxLength, int left)
    {
        QLineEdit* edit = Placed(new SeparatorEdit(text, parent), name, { left, 36, 30, 20 });
        edit->setMaxLength(maxLength);
        return edit;
    }

    // "ＭＳ Ｐゴシック" where it is installed, else its metric-compatible proportional gothic.
    QFont ProportionalGothic(const QFont& base)
    {
        // Works on a copy, so size and weight stay those of `base`; when no family is found the
        // copy goes back unchanged.
        QFont font = base;
        const QString family = InstalledJapaneseFamily(
            { QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック") });
        if (!family.isEmpty())
            font.setFamily(family);
        return font;
    }

} // namespace

TForm2::TForm2(QWidget& mainWindow)
    : QDialog(&mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("設定"));
    setFont(WindowFont());
    setFixedSize(392, 260);

    PageControl1 = Placed(new QTabWidget(this), QStringLiteral("PageControl1"), { 4, 4, 385, 225 });
    MakeTabSheet1();
    MakeTabSheet2();
    MakeTabSheet3();
    PageControl1->setCurrentIndex(0);

    Button1
        = MakeButton(this, QStringLiteral("Button1"), QStringLiteral("OK"), { 256, 235, 61, 21 });
    Button2 = MakeButton(
        this, QStringLiteral("Button2"), QStringLiteral("Cancel"), { 324, 235, 61, 21 });
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);

    FormCreate(mainWindow);
}

void TForm2::MakeTabSheet1()
{
    TabSheet1 = AddPage(*PageControl1, QStringLiteral("TabSheet1"), QStringLiteral("環境設定"));
    GroupBox4 = MakeGroupBox(
        TabSheet1, QStringLiteral("GroupBox4"), QStringLiteral(" 変換方法 "), { 4, 4, 137, 189 });
    GroupBox5 = MakeGroupBox(TabSheet1, QStringLiteral("GroupBox5"),
        QStringLiteral(" スキャナ比率 "), { 148, 4, 225, 189 });
}

void TForm2::MakeTabSheet2()
{
    TabSheet2 = AddPage(*PageControl1, QStringLiteral("TabSheet2"), QStringLiteral("座標ﾌｧｲﾙ設定"));
    GroupBox1 = MakeGroupBox(
        TabSheet2, QStringLiteral("GroupBox1"), QStringLiteral(" 仕切文字 "), { 4, 4, 369, 97 });

    MakeLabel(GroupBox1, QStringLiteral("Label16"), QStringLiteral("現在の設定　："), 8, 20);
    Label17 = MakeLabel(
        GroupBox1, QStringLiteral("Label17"), QStringLiteral("100 100 200 200"), 96, 20);
    // The fields are made from left to right, which is also the order in which Tab visits them.
    // The limits, 10 for the outer two and 3 for the three between, are the ones the note in
    // Label7 tells the user, so change both together.
    Edit1 = MakeSeparatorEdit(GroupBox1, QStringLiteral("Edit1"), QString(), 10, 8);
    MakeLabel(GroupBox1, QStringLiteral("Label1"), QStringLiteral("座標 X1"), 44, 40);
    Edit2 = MakeSeparatorEdit(GroupBox1, QStringLiteral("Edit2"), QStringLiteral(" "), 3, 88);
    MakeLabel(GroupBox1, QStringLiteral("Label3"), QStringLiteral("座標 Y1"), 124, 40);
    Edit3 = MakeSeparatorEdit(GroupBox1, QStringLiteral("Edit3"), QStringLiteral(" "), 3, 168);
    MakeLabel(GroupBox1, QStringLiteral("Label2"), QStringLiteral("座標 X2"), 202, 40);
    Edit4 = MakeSeparatorEdit(GroupBox1, QStringLiteral("Edit4"), QStringLiteral(" "), 3, 248);
    MakeLabel(GroupBox1, QStringLiteral("Label4"), QStringLiteral("座標 Y2"), 282, 40);
    Edit5 = MakeSeparatorEdit(GroupBox1, QStringLiteral("Edit5"), QStringLiteral(" "), 10, 328);
    MakeLabel(
        GroupBox1, QStringLiteral("Label6"), QStringLiteral("※各仕切文字を入れて下さい。"), 8, 60);
    MakeLabel(GroupBox1, QStringLiteral("Label7"),
        QStringLiteral("　先頭・末尾は半角で10文字、その他は半角で３文字までです。"), 8, 76);

    Edit2->setFont(ProportionalGothic(font()));
    // The palette is changed as a copy and must be set back to take effect; setColor without a
    // colour group changes the text in the active, inactive and disabled states alike.
    QPalette black = Edit2->palette();
    black.setColor(QPalette::Text, Qt::black);
    Edit2->setPalette(black);

    // Connected after the initial texts are in: the preview keeps its designed text until the
    // first change.
    for (QLineEdit* edit : { Edit1, Edit2, Edit3, Edit4, Edit5 })
        connect(edit, &QLineEdit::textChanged, this, &TForm2::Edit1Change);
}

void TForm2::MakeTabSheet3()
{
    TabSheet3 = AddPage(*PageControl1, QStringLiteral("TabSheet3"), QStringLiteral("DXFﾌｧｲﾙ設定"));
    GroupBox2 = MakeGroupBox(TabSheet3, QStringLiteral("GroupBox2"),
        QStringLiteral("DXFﾌｧｲﾙHEADER部の内容"), { 4, 4, 369, 189 });
    Memo1 = Placed(new QPlainTextEdit(GroupBox2), QStringLiteral("Memo1"), { 12, 40, 345, 137 });
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TForm2::FormCreate(QWidget& mainWindow)
{
    // The rule works on outer sizes, and the frame is known only once the native window exists.
    create();
    CentreOver(*this, mainWindow);
}

// A change in any field lands here, and all five texts are read again. With a comma in the middle
// three and nothing in the outer two, the label shows 100,100,200,200; with every field full it
// reaches 41 characters (29 typed and 12 digits).
void TForm2::Edit1Change()
{
    // One line of a coordinate file for a segment from (100, 100) to (200, 200).
    Label17->setText(Edit1->text() + QStringLiteral("100") + Edit2->text() + QStringLiteral("100")
        + Edit3->text() + QStringLiteral("200") + Edit4->text() + QStringLiteral("200")
        + Edit5->text());
    // setText alone does not widen a label placed by hand, so a longer line would be cut off at
    // the old width.
    Label17->adjustSize();
}

void TForm2::Button1Click() { accept(); }

// Escape and the close box reach the same reject() through QDialog, so they end the dialog as
// Cancel does.
void TForm2::Button2Click() { reject(); }

} // namespace rastrel::shell
