/*
 * Runs the two windowless scale-card commands: it writes the printable card as a PDF, or it finds
 * the card in a photograph and prints its scale and corners on standard output. ScaleCardMain
 * first scans the raw arguments only to choose the platform and the application object. It then
 * parses Qt's argument list strictly, and only after both checks does it print or measure. Each
 * failure path returns its own exit status.
 */
#include "app/ScaleCardCommand.h"

#include "app/ScaleCardSettings.h"
#include "platform/core/Translate.h"
#include "report/ScaleCardPdf.h"
#include "workflow/ImageLoading.h"
#include "workflow/ScaleCard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <cstring>
#include <memory>

namespace varnel {

// True when any argument after the program name is either command flag; the flag's value is not
// checked here.
bool IsScaleCardCommand(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--scale-card") == 0 || std::strcmp(argv[i], "--measure-scale") == 0)
            return true;
    return false;
}

int ScaleCardMain(int argc, char** argv)
{
    bool print = false;
    // This raw scan runs before any application object exists, because the platform variable is
    // read when that object is built. Only printing needs the GUI application; measuring runs on
    // the core one.
    for (int i = 1; i < argc; ++i)
        print = print || std::strcmp(argv[i], "--scale-card") == 0;
    // Printing lays out text and needs fonts, never a screen.
    if (print && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app = print ? std::make_unique<QApplication>(argc, argv)
                                                  : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnel-home"));
    InitTranslation();
    QTextStream out(stdout);
    QTextStream err(stderr);

    const QStringList args = QCoreApplication::arguments();
    QString pdf, photo;
    double side = 0.0;
    bool wrong = false, printFlag = false, measureFlag = false;
    // Each command flag is taken once and must be followed by a value. A repeated flag, a flag
    // with no value or any unknown argument marks the line wrong.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--scale-card") && hasValue && !printFlag) {
            printFlag = true;
            pdf = args[++i];
        } else if (a == QLatin1String("--measure-scale") && hasValue && !measureFlag) {
            measureFlag = true;
            photo = args[++i];
        } else if (a == QLatin1String("--marker-side") && hasValue) {
            bool ok = false;
            side = args[++i].toDouble(&ok);
            // A side that is not a number, or that lies outside the card's minimum and maximum, is
            // wrong; "--marker-side 25" is accepted only when 25 falls within those limits.
            wrong = wrong || !ok || !(side >= scalecard::MinMarkerSideMm && side <= scalecard::MaxMarkerSideMm);
        } else {
            wrong = true;
        }
    }
    // Exactly one of the two commands must be given, and a marker side belongs only to measuring,
    // so "--scale-card a.pdf --marker-side 30" is refused with status 2.
    if (wrong || printFlag == measureFlag || (printFlag && side > 0.0)) {
        err << _("Usage: varnel-home --scale-card FILE.pdf | --measure-scale PHOTO [--marker-side MM]") << '\n';
        return 2;
    }

    if (printFlag) {
        QString error;
        if (!WriteScaleCardPdf(pdf, error)) {
            err << _("Error: %1").arg(error) << '\n';
            return 3;
        }
        return 0;
    }

    DecodedPhotograph decoded = DecodePhotograph(photo);
    if (decoded.status != DecodeStatus::Ok) {
        err << _("Error: %1").arg(_("cannot read the photograph %1").arg(photo)) << '\n';
        return 2;
    }
    // A side given on the command line wins; otherwise the side confirmed in the settings is used,
    // else the card's default.
    const ScaleCardFind f = FindScaleCard(decoded.picture, side > 0.0 ? side : MarkerSideForFinding());
    if (!f.found) {
        err << _("No scale card found in %1.").arg(photo) << '\n';
        return 1;
    }
    // Numbers for scripts: '.' as the decimal separator whatever the language.
    QString line = QString::number(f.pixelsPerMm, 'f', 4);
    for (const QPointF& c : f.corners)
        line += QStringLiteral(" %1 %2").arg(QString::number(c.x(), 'f', 2), QString::number(c.y(), 'f', 2));
    // Flushed so the line reaches scripts before any warning on standard error.
    out << line << '\n';
    out.flush();
    // An oblique card still had its line printed, but the exit status of 1 tells scripts not to
    // rely on it.
    if (!f.trusted) {
        err << _("The scale card is seen at %1 degrees, too obliquely to trust its scale; photograph it straight on.")
                   .arg(QString::number(f.obliquityDeg, 'f', 0))
            << '\n';
        return 1;
    }
    return 0;
}

} // namespace varnel
