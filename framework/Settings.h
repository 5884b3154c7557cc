#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// Where the framework keeps its settings: the key chosen at start-up (the organisation) and the
// application's name beneath it.
void AfxSetRegistryKey(const QString& strRegistryKey);
QString AfxGetRegistryKey();
std::unique_ptr<QSettings> AfxOpenProfile();
