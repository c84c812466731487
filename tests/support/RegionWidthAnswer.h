#pragma once
// Answers the region-width dialog whenever it runs modally during a test: types the given
// width and presses "Ok" (or closes the dialog when the width is null). Active while the object
// lives; counts how often it answered.
#include "app/TFormEnterRegionSize.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QLineEdit>
#include <QTimer>

namespace varnel::test {

class RegionWidthAnswer {
public:
    explicit RegionWidthAnswer(QString width) : m_width(std::move(width))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* form = qobject_cast<TFormEnterRegionSize*>(QApplication::activeModalWidget());
            if (!form || !form->isVisible())
                return;
            ++answered;
            if (m_width.isNull()) {
                form->reject();
                return;
            }
            form->EditEstRegionWidth()->setText(m_width);
            form->ButtonOk()->click();
        });
        m_timer.start();
    }
    void setWidth(const QString& width) { m_width = width; }
    int answered = 0;

private:
    QString m_width;
    QTimer m_timer;
};

} // namespace varnel::test
