/*
 * Reports an unknown interpolation kind from Resize on the status line.
 */
#include "QLib/QLibResample.h"

#include "platform/core/Translate.h"

void QLibShowUndefinedInterpolation()
{
    QStatus.ShowMessage(_("Internal error: Undefinded interpolation function in method resize."));
}
