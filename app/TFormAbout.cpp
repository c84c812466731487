/*
 * Builds the about dialog in its constructor: a logo column beside a text column. The text column
 * holds the program name, the build's version, a one-line description, a grey informational note
 * and an OK button that accepts. The dialog's width is fixed, while its height follows the layout.
 */
#include "app/TFormAbout.h"

#include "platform/Glyphs.h"
#include "platform/core/Translate.h"
#include "BuildInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnel {

TFormAbout::TFormAbout(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(_("About Varnel Home"));
    // The styled-background attribute lets the style sheet paint the dialog itself. The selector
    // on the object name whitens only the dialog, not its children.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QDialog#FormAbout { background: white; }"));

    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(24, 24, 24, 18);
    h->setSpacing(20);
    auto* logo = new QLabel(this);
    logo->setPixmap(Glyphs::Program().pixmap(64, 64));
    logo->setAlignment(Qt::AlignTop);
    h->addWidget(logo);

    auto* v = new QVBoxLayout;
    v->setSpacing(8);
    auto* name = new QLabel(_("Varnel Home"), this);
    name->setStyleSheet(QStringLiteral("color: #639DDB; font-size: 22px;"));
    // The version string comes from the build information and is read as UTF-8.
    auto* version = new QLabel(_("Version %1").arg(QString::fromUtf8(build::Version)), this);
    version->setObjectName(QStringLiteral("LabelVersion"));
    auto* text = new QLabel(_("Compares two photographs of the same skin region, taken weeks apart, and points out the moles that changed."), this);
    text->setWordWrap(true);
    auto* note = new QLabel(_("The assessment is informational only; it does not replace a visit to a dermatologist."), this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #808080;"));
    auto* ok = new QPushButton(_("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    v->addWidget(name);
    v->addWidget(version);
    v->addSpacing(6);
    v->addWidget(text);
    v->addWidget(note);
    v->addSpacing(10);
    v->addWidget(ok, 0, Qt::AlignRight);
    // Stretch 1 gives the text column all the spare width, so the wrapped text widens while the
    // logo keeps its size.
    h->addLayout(v, 1);
    setFixedWidth(460);
}

} // namespace varnel
