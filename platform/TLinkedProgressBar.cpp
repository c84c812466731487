/*
 * Lets the core move a QProgressBar, keeping positions inside the range and turning a maximum
 * below the minimum into the minimum.
 */
#include "platform/TLinkedProgressBar.h"

#include <algorithm>

namespace varnel {

TLinkedProgressBar::TLinkedProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
}

void TLinkedProgressBar::SetRange(int min, int max)
{
    setRange(min, std::max(min, max));
}

void TLinkedProgressBar::SetPosition(int position)
{
    setValue(std::clamp(position, minimum(), maximum()));
    if (isVisible())
        repaint();
}

} // namespace varnel
