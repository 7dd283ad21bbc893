#include "qt_prompts.h"

#include "export/file_output.h"
#include "file_dialog_look.h"
#include "main_window_rules.h"
#include "picture_preview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

namespace rastrel::shell {

namespace {

    constexpr int PreviewSide = 160;

    // The dynamic property of a system save dialog that holds the extension for a name without.
    constexpr char AddedSuffix[] = "RastrelAddedSuffix";

    QString Title() { return QString::fromUtf8(ApplicationTitle); }

    // Finds the type list by the object name it has inside Qt's own dialog. A dialog that does not
    // use Qt's widgets has no such child and the result is null, so each caller checks it.
    QComboBox* TypeBox(const QFileDialog& dialog)
    {
        return dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    }

    // Qt takes a file type's patterns from its text, separated by blanks; the registry's texts list
    // several patterns joined by ";", which Qt would read as one pattern. So Qt's dialog is given
    // the patterns alone and its list shows the texts as they stand. The system's dialog takes
    // "a;b" for two patterns, as the texts give them, and shows the texts itself.
    void SetFileTypes(QFileDialog& dialog, const QList<FileType>& types, bool system)
    {
        QStringList filters;
        if (system) {
            for (const FileType& type : types)
                filters << type.Label;
            dialog.setNameFilters(filters);
            return;
        }
        for (const FileType& type : types)
            filters << type.Patterns.join(QLatin1Char(' '));
        dialog.setNameFilters(filters);
        if (QComboBox* box = TypeBox(dialog))
            for (int i = 0; i < types.size() && i < box->count(); ++i)
                box->setItemText(i, types[i].Label);
    }

    // `index` is 1-based, as the requests give it.
    void SelectFileType(QFileDialog& dialog, const QList<FileType>& types, int index)
    {
        // Index 2 selects types[1]; an index outside the list leaves the selection alone. Qt looks
        // the filter up by the text in the list, so SetFileTypes must have put the labels there
        // first.
        if (index >= 1 && index <= types.size())
            dialog.selectNameFilter(types[index - 1].Label);
    }

    // The picture under the dialog's cursor, with its size below it.
    class PreviewPane final : public QWidget {
    public:
        explicit PreviewPane(QWidget* parent)
            : QWidget(parent)
            , Picture(new QLabel(this))
            , Facts(new QLabel(this))
        {
            setObjectName(QStringLiteral("PicturePreview"));
            Picture->setObjectName(QStringLiteral("PreviewPicture"));
            // Four pixels more than the largest preview, so that the frame does not cut into a
            // picture of the full 160 pixels. The fixed size keeps the text below from jumping as
            // pictures change.
            Picture->setFixedSize(PreviewSide + 4, PreviewSide + 4);
            Picture->setAlignment(Qt::AlignCenter);
            Picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            Facts->setObjectName(QStringLiteral("PreviewText"));
            Facts->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            Facts->setWordWrap(true);
            auto* layout = new QVBoxLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(Picture);
            layout->addWidget(Facts);
            layout->addStretch();
        }

        void Show(const QString& fileName)
        {
            if (fileName.isEmpty() || QFileInfo(fileName).isDir()) {
                Picture->clear();
                Facts->clear();
                return;
            }
            Picture->clear();
            Facts->clear();
            // The file is read on a thread of its own, so a file that is slow to read (a
            // network folder) or never ends never stalls the dialog; only the newest answer is
            // shown.
            const unsigned asked = ++Asked;
            std::thread([fileName, asked, pane = QPointer<PreviewPane>(this)] {
                PicturePreview preview = PreviewPicture(fileName, PreviewSide);
                QMetaObject::invokeMethod(
                    qApp,
                    [pane, asked, preview = std::move(preview)] {
                        if (pane && pane->Asked == asked)
                            pane->Apply(preview);
                    },
                    Qt::QueuedConnection);
            }).detach();
        }

    private:
        void Apply(const PicturePreview& preview)
        {
            if (preview.Image.isNull())
                Picture->clear();
            else
                Picture->setPixmap(QPixmap::fromImage(preview.Image));
            Facts->setText(preview.Text);
        }

        unsigned Asked = 0;
        QLabel* Picture;
        QLabel* Facts;
    };

    class SaveFileDialog final : public QFileDialog {
    public:
        using QFileDialog::QFileDialog;

        // Checks the folder before Qt's own accept, which asks about overwriting and closes the
        // dialog. Returning early leaves the dialog open with the typed name, so the user can
        // correct it.
        void accept() override
        {
            const QStringList files = selectedFiles();
            if (!files.isEmpty() && !files.first().isEmpty()) {
                const QFileInfo file(files.first());
                // The name of an existing folder is passed on, because Qt's accept enters that
                // folder instead of closing.
                if (!file.isDir() && !file.absoluteDir().exists()) {
                    QMessageBox::warning(this, windowTitle(),
                        QDir::toNativeSeparators(file.absolutePath())
                            + QStringLiteral("\nフォルダーが存在しません。"));
                    return;
                }
            }
            QFileDialog::accept();
        }
    };

    std::unique_ptr<QMessageBox> MakeBox(QMessageBox::Icon icon, const QString& caption,
        const QString& text, QMessageBox::StandardButtons buttons, QWidget* parent)
    {
        auto box = std::make_unique<QMessageBox>(icon, caption, text, buttons, parent);
        // Some styles put an icon on every standard button; the boxes keep plain text buttons.
        for (QAbstractButton* button : box->buttons())
            button->setIcon(QIcon());
        return box;
    }

} // namespace

void QtPrompts::Message(QWidget* parent, const QString& text)
{
    MakeBox(QMessageBox::NoIcon, Title(), text, QMessageBox::Ok, parent)->exec();
}

void QtPrompts::Error(QWidget* parent, const QString& text)
{
    MakeBox(QMessageBox::Critical, Title(), text, QMessageBox::Ok, parent)->exec();
}

bool QtPrompts::Question(QWidget* parent, const QString& caption, const QString& text)
{
    auto box
        = MakeBox(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::Yes);
    // Enter gives Yes, the default button. Escape or closing the box counts as No, since No is the
    // only button with a refusing role, so both give false.
    return box->exec() == QMessageBox::Yes;
}

std::optional<QString> QtPrompts::OpenFile(QWidget* parent, const OpenRequest& request)
{
    const std::unique_ptr<QFileDialog> dialog = MakeOpenDialog(parent, request, SystemDialogs);
    dialog->exec();
    return ChosenFile(*dialog);
}

std::optional<QString> QtPrompts::SaveFile(QWidget* parent, const SaveRequest& request)
{
    const std::unique_ptr<QFileDialog> dialog = MakeSaveDialog(parent, request, SystemDialogs);
    dialog->exec();
    std::optional<QString> chosen = ChosenFile(*dialog);
    const QString suffix = dialog->property(AddedSuffix).toString();
    if (chosen && !suffix.isEmpty() && !QFileInfo(*chosen).fileName().contains(u'.'))
        *chosen += u'.' + suffix;
    return chosen;
}

bool SystemFileDialogs()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

std::unique_ptr<QFileDialog> MakeOpenDialog(
    QWidget* parent, const OpenRequest& request, bool system)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    // Before anything else: switching the kind of dialog later rebuilds its widgets.
    dialog->setOption(QFileDialog::DontUseNativeDialog, !system);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    DressFileDialog(*dialog, parent);
    dialog->setDirectory(request.Folder);
    SetFileTypes(*dialog, request.Types, system);
    SelectFileType(*dialog, request.Types, 1);

    if (system)
        return dialog; // the system's dialog shows pictures in its own preview pane
    auto* pane = new PreviewPane(dialog.get());
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(pane, 1, grid->columnCount(), 1, 1, Qt::AlignTop);
    QObject::connect(dialog.get(), &QFileDialog::currentChanged, pane, &PreviewPane::Show);
    return dialog;
}

std::unique_ptr<QFileDialog> MakeSaveDialog(
    QWidget* parent, const SaveRequest& request, bool system)
{
    std::unique_ptr<QFileDialog> dialog = std::make_unique<SaveFileDialog>(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog, !system);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    DressFileDialog(*dialog, parent);
    dialog->setDirectory(request.Folder);
    // The system's dialog would put its default extension also after a name typed with another
    // one (plan.dxf.txt); there the extension is added here, to a name that has none.
    if (system)
        dialog->setProperty(AddedSuffix, request.DefaultExtension);
    else
        dialog->setDefaultSuffix(request.DefaultExtension);
    SetFileTypes(*dialog, request.Types, system);
    SelectFileType(*dialog, request.Types, request.FilterIndex);
    if (system) {
        // Given before the dialog shows, Qt hands the system's dialog the name as a whole path
        // with "/" between its parts, which that dialog refuses as a file name; given once the
        // dialog is open (the first turn of its own message loop), the name alone goes into its
        // name box and the dialog's folder stays the one set above.
        QFileDialog* shown = dialog.get();
        const QString name = request.FileName;
        QTimer::singleShot(0, shown, [shown, name] { shown->selectFile(name); });
    } else {
        dialog->selectFile(request.FileName);
    }

    // Picking another type writes the current folder and the typed name, with that type's
    // extension (appended when the name has none), into the name box; a name typed without an
    // extension gets the selected type's when the dialog closes. Qt's dialog shows what is typed
    // in its name box; the system's tells only the file selected in its list, else the name last
    // put into its box is taken.
    QFileDialog* target = dialog.get();
    const QList<FileType> types = request.Types;
    const QStringList extensions = request.TypeExtensions;
    auto lastName = std::make_shared<QString>(request.FileName);
    QObject::connect(target, &QFileDialog::filterSelected, target,
        [target, types, extensions, lastName](const QString& text) {
            qsizetype index = -1;
            for (qsizetype i = 0; i < types.size(); ++i)
                if (types[i].Label == text)
                    index = i;
            if (QComboBox* box = TypeBox(*target); index < 0 && box)
                index = box->currentIndex();
            if (index < 0 || index >= extensions.size())
                return;
            const QString& extension = extensions[index];
            if (target->testOption(QFileDialog::DontUseNativeDialog))
                target->setDefaultSuffix(extension.mid(1));
            else
                target->setProperty(AddedSuffix, extension.mid(1));
            auto* nameBox = target->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (nameBox == nullptr) {
                const QStringList selected = target->selectedFiles();
                const QString current = selected.isEmpty() || selected.first().isEmpty()
                    ? *lastName
                    : QFileInfo(selected.first()).fileName();
                if (current.isEmpty())
                    return;
                *lastName = FromPath(WithExtension(ToPath(current), extension.toStdString()));
                target->selectFile(*lastName);
                return;
            }
            if (nameBox->text().isEmpty())
                return;
            // The box gets the dialog's current path: its folder and the name typed or selected.
            const QString current = target->directory().absoluteFilePath(nameBox->text());
            nameBox->setText(FromPath(WithExtension(ToPath(current), extension.toStdString())));
        });
    return dialog;
}

std::optional<QString> ChosenFile(const QFileDialog& dialog)
{
    // A dialog that was never run also counts as not accepted and gives nothing.
    if (dialog.result() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first();
}

// Reads the list itself, because the dialog's nameFilters would return the bare patterns instead
// of the labels.
QStringList FileTypeTexts(const QFileDialog& dialog)
{
    QStringList texts;
    if (QComboBox* box = TypeBox(dialog))
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
    return texts;
}

} // namespace rastrel::shell
