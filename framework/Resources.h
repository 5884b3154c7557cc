#pragma once

#include <QCursor>
#include <QIcon>
#include <QString>

// The program's compiled-in resources, which the application links in: images, cursors and
// tables.

// A cursor by its resource number (106, 131, 135, 136), with its hot spot; the arrow when unknown.
QCursor AfxLoadCursor(int nResourceId);

// An image under res/icons by its file name without extension ("file_open").
QIcon AfxLoadIcon(const QString& strName);
