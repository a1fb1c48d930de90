/*
 * Puts text on the system clipboard, and does nothing when Qt provides no clipboard.
 */
#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace jukora::platform {

void copyTextToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

} // namespace jukora::platform
