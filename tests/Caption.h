#pragma once

#include <QString>
#include <QWidget>

// The caption as the window shows it: the "[*]" place holder becomes "*" while the window holds
// unsaved work and vanishes otherwise.
inline QString shownCaption(const QWidget* pWindow)
{
    QString caption = pWindow->windowTitle();
    return caption.replace(
        QStringLiteral("[*]"), pWindow->isWindowModified() ? QStringLiteral("*") : QString());
}
