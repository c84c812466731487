#include "app/TFormEnterRegionSize.h"

#include "platform/core/Translate.h"

#include <QCommandLinkButton>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace varnel {

TFormEnterRegionSize::TFormEnterRegionSize(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormEnterRegionSize"));
    setWindowTitle(_("Enter analysis region width"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QDialog#FormEnterRegionSize { background: white; }"));
    setFixedSize(361, 183);

    m_prompt = new QLabel(_("Estimate width of selected analysis region"), this);
    m_prompt->setObjectName(QStringLiteral("LabelEstRegionWidth"));
    m_prompt->setAlignment(Qt::AlignCenter);

    m_edit = new QLineEdit(QStringLiteral("50"), this);
    m_edit->setObjectName(QStringLiteral("EditEstRegionWidth"));
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit));
    m_edit->setFixedWidth(90);

    m_unit = new QLabel(_("cm"), this);

    m_ok = new QCommandLinkButton(_("  Ok"), this);
    m_ok->setObjectName(QStringLiteral("ButtonOk"));
    m_ok->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->addWidget(m_prompt, 0, 0, 1, 4);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(3, 1);
    grid->addWidget(m_edit, 1, 1);
    grid->addWidget(m_unit, 1, 2);
    grid->addWidget(m_ok, 2, 1, 1, 3, Qt::AlignLeft);

    connect(m_ok, &QCommandLinkButton::clicked, this, &TFormEnterRegionSize::onOk);
    // Enter in the edit reaches the dialog, which presses its default button: "Ok".
}

QString TFormEnterRegionSize::WidthText() const
{
    return m_edit->text();
}

bool TFormEnterRegionSize::Execute(QWidget* over)
{
    if (over) {
        const QPoint centre = over->mapToGlobal(over->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
    m_edit->setFocus();
    m_edit->selectAll();
    return exec() == QDialog::Accepted;
}

void TFormEnterRegionSize::onOk()
{
    accept();
}

} // namespace varnel
