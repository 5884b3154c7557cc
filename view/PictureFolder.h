#pragma once

#include <QString>
#include <QStringList>

// The files of a picture's folder that the program opens (name patterns such as "*.jpg", matched
// whatever the case), in the order a file manager lists them: numbers inside names by value, so
// that 2.jpg comes before 10.jpg. Gives the file nStep places after strPath (before it when nStep
// is negative), or an empty string when there is none. strPath itself need not exist any more:
// the walk goes on from where its name would stand.
QString NeighbourPicture(const QString& strPath, int nStep, const QStringList& namePatterns);
