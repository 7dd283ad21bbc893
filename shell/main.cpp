// The desktop program: the application titled "RastrelTamlow" with Qt's Japanese texts for its
// standard buttons and dialogs, the main window with the settings of the user's store, the
// settings dialog made hidden, and the event loop until the main window closes.
#include "art_resources.h"
#include "qt_prompts.h"
#include "tform1.h"
#include "tform2.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

int main(int argc, char** argv)
{
    using namespace rastrel::shell;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RastrelTamlow"));
    QApplication::setOrganizationName(QStringLiteral("Kestrum"));

    // Qt's own texts in Japanese: looked for where Qt keeps them, then beside the program (where
    // a packaged build ships them).
    QTranslator qtTexts;
    if (qtTexts.load(
            QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || qtTexts.load(QStringLiteral("qtbase_ja"),
            QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
        QApplication::installTranslator(&qtTexts);

    InitArt();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/art/icon.png")));

    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kestrum"),
        QStringLiteral("RastrelTamlow"));
    QtPrompts prompts;
    TForm1 form1(store, prompts);
    TForm2 form2(form1);
    form1.show();
    return QApplication::exec();
}
