// Entry of Varnel Home.
#include "platform/core/Translate.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    varnel::InitTranslation();
    QLabel label(_("Varnel Home"));
    label.resize(891, 591);
    label.show();
    return app.exec();
}
